#pragma once

#include <QWidget>

class MemoCardState;

// The audio clips of a memo card, each an inline player row.
// It reads the memo, the revealed things and the callbacks from the card's state.
class MemoAudioList : public QWidget {
  Q_OBJECT
 public:
  explicit MemoAudioList(MemoCardState* card, QWidget* parent = nullptr);

 private:
  [[maybe_unused]] MemoCardState* card_;
};

#pragma once

#include <QWidget>

class MemoCardState;

// The text body of a memo card: secured segments as masked chips, links and hashtags.
// It reads the memo, the revealed things and the callbacks from the card's state.
class MemoTextView : public QWidget {
  Q_OBJECT
 public:
  explicit MemoTextView(MemoCardState* card, QWidget* parent = nullptr);

 private:
  [[maybe_unused]] MemoCardState* card_;
};

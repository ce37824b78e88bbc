#pragma once

#include <QWidget>

class MemoCardState;

// The images of a memo card, veiled when secured.
// It reads the memo, the revealed things and the callbacks from the card's state.
class MemoImageGrid : public QWidget {
  Q_OBJECT
 public:
  explicit MemoImageGrid(MemoCardState* card, QWidget* parent = nullptr);

 private:
  [[maybe_unused]] MemoCardState* card_;
};

#pragma once

#include <QWidget>

class MemoCardState;

// The videos of a memo card, veiled when secured.
// It reads the memo, the revealed things and the callbacks from the card's state.
class MemoVideoGrid : public QWidget {
  Q_OBJECT
 public:
  explicit MemoVideoGrid(MemoCardState* card, QWidget* parent = nullptr);

 private:
  [[maybe_unused]] MemoCardState* card_;
};

#pragma once

#include <QWidget>

class MemoCardState;

// The body of a memo card that is a markdown document.
// It reads the memo, the revealed things and the callbacks from the card's state.
class MarkdownMemoBody : public QWidget {
  Q_OBJECT
 public:
  explicit MarkdownMemoBody(MemoCardState* card, QWidget* parent = nullptr);

 private:
  [[maybe_unused]] MemoCardState* card_;
};

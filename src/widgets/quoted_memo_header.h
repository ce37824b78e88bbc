#pragma once

#include <QWidget>

class MemoCardState;

// The header of a memo card that quotes another memo.
// It reads the memo, the revealed things and the callbacks from the card's state.
class QuotedMemoHeader : public QWidget {
  Q_OBJECT
 public:
  explicit QuotedMemoHeader(MemoCardState* card, QWidget* parent = nullptr);

 private:
  [[maybe_unused]] MemoCardState* card_;
};

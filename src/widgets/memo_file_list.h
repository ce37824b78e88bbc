#pragma once

#include <QWidget>

class MemoCardState;

// The file attachments of a memo card, each a file card.
// It reads the memo, the revealed things and the callbacks from the card's state.
class MemoFileList : public QWidget {
  Q_OBJECT
 public:
  explicit MemoFileList(MemoCardState* card, QWidget* parent = nullptr);

 private:
  [[maybe_unused]] MemoCardState* card_;
};

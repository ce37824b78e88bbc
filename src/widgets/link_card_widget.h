#pragma once

#include <QWidget>

class MemoCardState;

// One link card of a memo card, for one URL of the memo's link cards.
// It reads the memo, the revealed things and the callbacks from the card's state.
class LinkCardWidget : public QWidget {
  Q_OBJECT
 public:
  explicit LinkCardWidget(MemoCardState* card, const QString& url, QWidget* parent = nullptr);

 private:
  [[maybe_unused]] MemoCardState* card_;
};

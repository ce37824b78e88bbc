#pragma once

#include <QWidget>

class MemoCardState;

// The body of a memo card that is a calendar event.
// It reads the memo, the revealed things and the callbacks from the card's state.
class CalendarEventBody : public QWidget {
  Q_OBJECT
 public:
  explicit CalendarEventBody(MemoCardState* card, QWidget* parent = nullptr);

 private:
  [[maybe_unused]] MemoCardState* card_;
};

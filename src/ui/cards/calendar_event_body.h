#pragma once

#include <QString>
#include <QWidget>

#include "core/memos/memo.h"

class MemoCardState;
class ElidedLabel;
class QLabel;
class QVBoxLayout;

// The body of a memo card that is a calendar event: its time (or "All day"), its location, its
// title (the first line of the content) and its description (the other lines, with secured
// segments, links and hashtags).
// It reads the memo, the revealed things and the callbacks from the card's state.
class CalendarEventBody : public QWidget {
  Q_OBJECT
 public:
  explicit CalendarEventBody(MemoCardState* card, QWidget* parent = nullptr);

  // Starts at 00:00 and ends at 00:00 (seconds not looked at), both local; no end: not all day.
  static bool isAllDay(const Memo& memo);
  // "All day", "HH:mm" or "HH:mm - HH:mm", local.
  static QString timeText(const Memo& memo, const QString& allDayText);
  // The title and the description of an event's content.
  static QString titleOf(const QString& content);
  static QString descriptionOf(const QString& content);

  void refresh();

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void build();

  MemoCardState* card_;
  QVBoxLayout* column_ = nullptr;
};

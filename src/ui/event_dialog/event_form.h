#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>
#include <optional>

#include "core/base/date_time.h"
#include "core/google/google_calendar_service.h"
#include "core/memos/memo.h"

// What the new-event dialog holds and how a save turns it into a calendar event and its memo,
// without a window: the start/end coupling, the reminder and repeat fields, the times of the
// event and the memo that mirrors it.
class EventForm {
 public:
  // Reminder codes (minutes before; -1 none, -2 the custom field).
  static constexpr int kNoReminder = -1;
  static constexpr int kCustomReminder = -2;
  static constexpr int kMaxReminderMinutes = 40320;  // Google's limit: four weeks
  static const QList<int>& reminderCodes();           // -1, 0, 10, 60, 1440, -2
  static const QStringList& frequencies();            // "none", "DAILY", "WEEKLY", "MONTHLY", "YEARLY"
  static const QStringList& timeZones();              // the 15 zones of the sheet

  // The default start (the current hour, minute 0) and end (the hour after, 23 becoming 0).
  static QTime initialStart(const DateTime& now);
  static QTime initialEnd(const DateTime& now);
  // The end after the start picker moved: an end not after the start becomes the start's hour
  // plus one (23 becoming 0) at the start's minute; otherwise it stays.
  static QTime endAfterStartChange(QTime start, QTime end);

  // The custom reminder text as minutes: a whole number from 0 to 40320, else none.
  static std::optional<int> parseReminderMinutes(const QString& text);
  // The repeat interval text: a whole number from 1 to 1000, else none.
  static std::optional<int> parseInterval(const QString& text);
  // The reminder list a save sends: the code itself for 0 or more, the custom minutes for -2
  // (none when the text is not valid), none for -1.
  static std::optional<QList<int>> reminderList(int code, const QString& customText);
  // The repeat rule for the frequency and the interval text (an invalid interval counts as 1;
  // `interval` receives the interval used); none for "none".
  static std::optional<QString> repeatRule(const QString& frequency, const QString& intervalText, int* interval = nullptr);

  struct Times {
    DateTime start;
    DateTime end;
  };
  // The event's start and end on the date's day: all-day both 00:00; timed at the two times,
  // the end on the next calendar day when it is not after the start.
  static Times times(const DateTime& date, bool allDay, QTime start, QTime end);

  // Everything a save reads, taken when it begins.
  struct Values {
    DateTime date;  // the dialog's date (with whatever time of day it carries)
    QString title;  // trimmed
    std::optional<QString> description;  // trimmed, none when empty
    std::optional<QString> location;     // trimmed, none when empty
    bool allDay = false;
    QTime start;
    QTime end;
    std::optional<QList<int>> reminders;
    std::optional<QString> rule;
    QString timeZone;
  };
  static NewCalendarEvent calendarEvent(const Values& v);
  // The memo mirroring the event Google returned (a new id; the series is its own id).
  static MemoPtr memo(const Values& v, const QString& eventId, const DateTime& now);

  // "2025년 3월 7일 (금)" in both languages.
  static QString koreanDate(const DateTime& date);
};

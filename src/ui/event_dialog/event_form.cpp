/*
 * Window-free helpers behind the new-event dialog: fixed lists of reminder codes, frequencies and
 * zones, parsing of the free-text reminder and interval fields through one digit-only check, and
 * the conversion of a Values snapshot into a NewCalendarEvent and into its memo. Both conversions
 * compute their times with times(), so the event and its memo get the same start and end. No state
 * is kept apart from the function-local static lists.
 */
#include "ui/event_dialog/event_form.h"

#include <QLocale>
#include <QRegularExpression>
#include <QUuid>

#include "core/google/recurrence_service.h"

namespace {

std::optional<int> wholeNumber(const QString& text, int min, int max) {
  // At most nine digits keeps toInt within int range. Signs, decimals, inner spaces and empty text
  // fail the match, while surrounding whitespace is trimmed away first.
  static const QRegularExpression digits(QStringLiteral("^[0-9]{1,9}$"));
  const QString t = text.trimmed();
  if (!digits.match(t).hasMatch()) return std::nullopt;
  const int n = t.toInt();
  // For reminders, "40321" gives none and " 0 " gives 0.
  if (n < min || n > max) return std::nullopt;
  return n;
}

}  // namespace

const QList<int>& EventForm::reminderCodes() {
  static const QList<int> codes{kNoReminder, 0, 10, 60, 1440, kCustomReminder};
  return codes;
}

const QStringList& EventForm::frequencies() {
  static const QStringList f{"none", "DAILY", "WEEKLY", "MONTHLY", "YEARLY"};
  return f;
}

const QStringList& EventForm::timeZones() {
  static const QStringList zones{"Asia/Seoul",      "Asia/Tokyo",       "Asia/Shanghai",   "Asia/Singapore",
                                 "Asia/Kolkata",    "Asia/Dubai",       "Europe/London",   "Europe/Paris",
                                 "Europe/Berlin",   "Europe/Moscow",    "America/New_York", "America/Chicago",
                                 "America/Denver",  "America/Los_Angeles", "UTC"};
  return zones;
}

// At 14:37 local time this gives 14:00.
QTime EventForm::initialStart(const DateTime& now) { return QTime(now.toLocal().fields().hour, 0); }

// At 23:15 local time this gives 00:00.
QTime EventForm::initialEnd(const DateTime& now) { return QTime((now.toLocal().fields().hour + 1) % 24, 0); }

QTime EventForm::endAfterStartChange(QTime start, QTime end) {
  const int s = start.hour() * 60 + start.minute();
  const int e = end.hour() * 60 + end.minute();
  // Compares minutes of the day, so an equal end counts as not after the start. Start 10:30 with
  // end 10:30 gives 11:30, and start 23:30 with end 09:00 gives 00:30.
  if (s < e) return end;
  return QTime((start.hour() + 1) % 24, start.minute());
}

std::optional<int> EventForm::parseReminderMinutes(const QString& text) {
  return wholeNumber(text, 0, kMaxReminderMinutes);
}

std::optional<int> EventForm::parseInterval(const QString& text) {
  return wholeNumber(text, RecurrenceService::kMinInterval, RecurrenceService::kMaxInterval);
}

std::optional<QList<int>> EventForm::reminderList(int code, const QString& customText) {
  // Codes 0, 10, 60 and 1440 each become a one-element list. -1 and any other negative value fall
  // through to none.
  if (code >= 0) return QList<int>{code};
  if (code == kCustomReminder) {
    if (const auto m = parseReminderMinutes(customText)) return QList<int>{*m};
  }
  return std::nullopt;
}

std::optional<QString> EventForm::repeatRule(const QString& frequency, const QString& intervalText, int* interval) {
  // The interval is parsed before the frequency is checked, so *interval is set even for "none".
  // Text such as "abc" gives 1.
  const int n = parseInterval(intervalText).value_or(1);
  if (interval) *interval = n;
  // An unknown frequency is treated like "none".
  if (frequency == QLatin1String("none") || !frequencies().contains(frequency)) return std::nullopt;
  return RecurrenceService::buildRRule(frequency, n);
}

EventForm::Times EventForm::times(const DateTime& date, bool allDay, QTime start, QTime end) {
  const DateTime::Fields d = date.toLocal().fields();
  if (allDay) {
    // The start and end picker times are ignored, and the end equals the start.
    const DateTime midnight = DateTime::local(d.year, d.month, d.day);
    return {midnight, midnight};
  }
  // Only the date's year, month and day are used; any time of day it carries is dropped.
  const DateTime s = DateTime::local(d.year, d.month, d.day, start.hour(), start.minute());
  DateTime e = DateTime::local(d.year, d.month, d.day, end.hour(), end.minute());
  // The next calendar day at the same wall-clock time (a day of 23 or 25 hours included).
  if (!e.isAfter(s)) e = DateTime::local(d.year, d.month, d.day + 1, end.hour(), end.minute());
  return {s, e};
}

NewCalendarEvent EventForm::calendarEvent(const Values& v) {
  const Times t = times(v.date, v.allDay, v.start, v.end);
  NewCalendarEvent e;
  e.title = v.title;
  e.startTime = t.start;
  e.endTime = t.end;
  e.isAllDay = v.allDay;
  e.description = v.description;
  e.location = v.location;
  e.reminderMinutes = v.reminders;
  e.recurrenceRule = v.rule;
  e.timeZone = v.timeZone;
  return e;
}

MemoPtr EventForm::memo(const Values& v, const QString& eventId, const DateTime& now) {
  const Times t = times(v.date, v.allDay, v.start, v.end);
  // A fresh id on each call, so two calls for the same Values give different memos.
  const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  QString content = v.title;
  // The content is the title, followed by the description on a new line.
  if (v.description) content += QLatin1Char('\n') + *v.description;
  MemoPtr m = Memo::create(id, content, v.date, t.start, now);
  m->calendarEventId = eventId;
  m->eventEndTime = t.end;
  m->eventLocation = v.location;
  if (v.rule) {
    m->recurrenceGroupId = id;
    m->recurrenceRule = v.rule;
  }
  m->eventTimezone = v.timeZone;
  return m;
}

QString EventForm::koreanDate(const DateTime& date) {
  const DateTime::Fields f = date.toLocal().fields();
  const QDate d(int(f.year), f.month, f.day);
  // The Korean locale is fixed, so the weekday name is Korean whatever the application language.
  return QLocale(QLocale::Korean, QLocale::SouthKorea).toString(d, QStringLiteral("yyyy년 M월 d일 (ddd)"));
}

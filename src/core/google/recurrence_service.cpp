/*
 * Turns a repeat rule into stored copies of a memo, and deletes memos of a series. buildRRule,
 * parseFreq and parseInterval write and read the rule text. generateRecurringMemos reads the
 * frequency and interval from the rule, asks nextDate for the k-th occurrence after the memo's
 * date for k = 1, 2, ..., and stores every copy up to six months ahead in one batch. The copies
 * share one series id, which deleteFutureRecurring later matches to remove a series from a given
 * date on. Each deletion goes through the same tombstone-then-delete step that deleteThisOnly
 * uses.
 */
#include "core/google/recurrence_service.h"

#include <QRegularExpression>
#include <QUuid>
#include <vector>

#include "core/base/clock.h"
#include "core/base/futures.h"
#include "core/store/boxwell_service.h"
#include "core/sync/mesh/tailscale_service.h"
#include "core/sync/sync_service.h"

namespace {

// The tombstone is written before the delete, so the id stays marked as removed once the memo is
// gone; the deletion is recorded for sync only while the mesh reports connected.
void deleteOne(const QString& id) {
  BoxwellService::addTombstone(id);
  BoxwellService::deleteMemo(id);
  if (TailscaleService::statusNotifier().value() == TailscaleStatus::connected) SyncService::recordDeletion(id);
}

// Builds a local time on the given calendar day, taking hour, minute and second from time; the
// date fields of time are ignored.
DateTime atWallClock(int64_t y, int m, int d, const DateTime::Fields& time) {
  return DateTime::local(y, m, d, time.hour, time.minute, time.second);
}

// The local calendar day of t as a day count, so two instants can be compared in whole days
// whatever their time of day.
int64_t dayNumber(const DateTime& t) {
  const DateTime::Fields f = t.toLocal().fields();
  return DateTime::daysFromCivil(f.year, f.month, f.day);
}

// All-day means a start at local midnight and an end that is absent, equal to the start, or at a
// later local midnight.
bool isAllDay(const Memo& m) {
  const DateTime::Fields s = m.timestamp.toLocal().fields();
  if (s.hour != 0 || s.minute != 0 || s.second != 0) return false;
  if (!m.eventEndTime || m.eventEndTime->isAtSameMomentAs(m.timestamp)) return true;
  const DateTime::Fields e = m.eventEndTime->toLocal().fields();
  return e.hour == 0 && e.minute == 0 && e.second == 0 && m.eventEndTime->isAfter(m.timestamp);
}

}  // namespace

// An interval of 1 or less leaves INTERVAL out: ("WEEKLY", 2) gives
// "RRULE:FREQ=WEEKLY;INTERVAL=2", and ("DAILY", 1) gives "RRULE:FREQ=DAILY".
QString RecurrenceService::buildRRule(const QString& frequency, int interval) {
  QString rule = QStringLiteral("RRULE:FREQ=") + frequency;
  if (interval > 1) rule += QStringLiteral(";INTERVAL=") + QString::number(interval);
  return rule;
}

std::optional<QString> RecurrenceService::parseFreq(const QString& rule) {
  // Static, so the pattern is compiled once; the first FREQ= in the rule wins, and the frequency
  // comes back as written, not upper-cased.
  static const QRegularExpression freq(QStringLiteral("FREQ=([A-Za-z0-9_]+)"));
  const auto m = freq.match(rule);
  if (!m.hasMatch()) return std::nullopt;
  return m.captured(1);
}

int RecurrenceService::parseInterval(const QString& rule) {
  static const QRegularExpression interval(QStringLiteral("INTERVAL=([0-9]+)"));
  const auto m = interval.match(rule);
  if (!m.hasMatch()) return 1;
  // Rules come from peers too: a huge or zero interval is brought into range.
  const QString digits = m.captured(1);
  bool ok = false;
  // More than nine digits are taken as just above kMaxInterval without converting them, so they
  // clamp to the maximum: "INTERVAL=99999999999" gives 1000, "INTERVAL=0" gives 1, "INTERVAL=5"
  // gives 5.
  const qlonglong n = digits.size() > 9 ? kMaxInterval + 1 : digits.toLongLong(&ok);
  if (digits.size() <= 9 && !ok) return 1;
  return int(std::clamp<qlonglong>(n, kMinInterval, kMaxInterval));
}

std::optional<DateTime> RecurrenceService::nextDate(const DateTime& base, const QString& frequency, int interval,
                                                    int k) {
  const DateTime::Fields b = base.toLocal().fields();
  // The offset in units of the frequency, with the interval clamped again because any int may be
  // passed: interval 2 and k 3 give a = 6 (months, years, weeks or days).
  const int64_t a = int64_t(std::clamp(interval, kMinInterval, kMaxInterval)) * k;
  if (frequency == QLatin1String("MONTHLY")) {
    // Months are counted from January of the base year: base month 11 with a = 3 gives months 13,
    // which is the next year, month 2.
    const int64_t months = int64_t(b.month - 1) + a;
    const int64_t year = b.year + months / 12;
    const int month = int(months % 12) + 1;
    // The day is never moved to the month's end: the 31st with a 30-day target month yields no
    // occurrence.
    if (b.day > DateTime::daysInMonth(year, month)) return std::nullopt;
    return atWallClock(year, month, b.day, b);
  }
  if (frequency == QLatin1String("YEARLY")) {
    const int64_t year = b.year + a;
    // With a valid base date, only the 29th of February can fail here, in a year that is not a
    // leap year.
    if (b.day > DateTime::daysInMonth(year, b.month)) return std::nullopt;
    return atWallClock(year, b.month, b.day, b);
  }
  // Any other frequency, DAILY or unknown, steps whole days; counting through day numbers keeps
  // the wall-clock time across a daylight-saving change.
  const int64_t days = frequency == QLatin1String("WEEKLY") ? 7 * a : a;
  int64_t y;
  int m, d;
  DateTime::civilFromDays(DateTime::daysFromCivil(b.year, b.month, b.day) + days, y, m, d);
  return atWallClock(y, m, d, b);
}

QFuture<QList<MemoPtr>> RecurrenceService::generateRecurringMemos(const MemoPtr& memo, const QString& rule) {
  const std::optional<QString> freq = parseFreq(rule);
  // A null memo or a rule with no FREQ stores nothing and yields an empty list.
  if (!memo || !freq) return Futures::ready(QList<MemoPtr>());
  const int n = parseInterval(rule);
  // A memo already in a series passes its series id on; otherwise the memo's own id becomes the
  // series id.
  const QString group = memo->recurrenceGroupId.value_or(memo->id);
  const DateTime::Fields base = memo->date.toLocal().fields();
  // The horizon is six calendar months after the memo's date, at the same wall-clock time; an
  // occurrence exactly at the limit is kept, because only later ones stop the walk.
  const DateTime limit = DateTime::local(base.year, base.month + 6, base.day, base.hour, base.minute, base.second);
  const DateTime::Fields start = memo->timestamp.toLocal().fields();
  const std::optional<DateTime::Fields> end =
      memo->eventEndTime ? std::optional(memo->eventEndTime->toLocal().fields()) : std::nullopt;
  // The end lies this many calendar days after the start (an overnight event: one).
  const int64_t endDays = memo->eventEndTime ? dayNumber(*memo->eventEndTime) - dayNumber(memo->timestamp) : 0;
  // One creation time is shared by every copy of this run.
  const DateTime now = Clock::now();

  QList<MemoPtr> copies;
  // Months and years the calendar skips still count towards k; the walk ends past the limit.
  for (int k = 1; copies.size() < kMaxCopies; ++k) {
    const std::optional<DateTime> d = nextDate(memo->date, *freq, n, k);
    if (!d) {
      // A skipped month or year: past the limit when its first day is.
      const DateTime probe = nextDate(DateTime::local(base.year, base.month, 1), *freq, n, k).value();
      if (probe.isAfter(limit)) break;
      continue;
    }
    if (d->isAfter(limit)) break;
    const DateTime::Fields day = d->fields();
    // The copy starts on the occurrence day at the hour and minute of the memo's local start.
    const DateTime timestamp = DateTime::local(day.year, day.month, day.day, start.hour, start.minute);
    std::optional<DateTime> eventEnd;
    // The end keeps its distance in days from the start: an event from 22:00 to 01:00 gets its end
    // on the day after each copy's start.
    if (end) eventEnd = DateTime::local(day.year, day.month, day.day + endDays, end->hour, end->minute);
    // Each copy gets a fresh UUID as its id, the occurrence date as its date, and the memo's
    // content.
    MemoPtr copy = Memo::create(QUuid::createUuid().toString(QUuid::WithoutBraces), memo->content, *d, timestamp, now);
    copy->eventEndTime = eventEnd;
    // Copies keep the series' calendar event id, which occurrenceEventId turns into each copy's
    // instance id.
    copy->calendarEventId = memo->calendarEventId;
    copy->eventLocation = memo->eventLocation;
    copy->eventTimezone = memo->eventTimezone;
    copy->recurrenceGroupId = group;
    copy->recurrenceRule = rule;
    copies.push_back(copy);
  }
  // All copies go to the store in one putAll, keyed by id; an exception from it becomes a failed
  // future instead of escaping.
  try {
    std::vector<std::pair<boxwell::Key, MemoPtr>> batch;
    batch.reserve(size_t(copies.size()));
    for (const MemoPtr& c : copies) batch.emplace_back(c->id.toStdString(), c);
    // An empty list skips the store call.
    if (!batch.empty()) BoxwellService::getMemoBox().putAll(batch);
  } catch (...) {
    return Futures::failed<QList<MemoPtr>>(std::current_exception());
  }
  return Futures::ready(copies);
}

std::optional<QString> RecurrenceService::occurrenceEventId(const Memo& memo) {
  if (!memo.calendarEventId) return std::nullopt;
  const QString& event = *memo.calendarEventId;
  // A memo without a rule or a series, or with an event id already holding '_', keeps its id as it
  // is, so the suffix is never added twice.
  if (!memo.recurrenceRule || !memo.recurrenceGroupId || event.contains(u'_')) return event;
  // All-day memos use the local date only: '_' and the year, month and day zero-padded to 4, 2 and
  // 2 digits.
  if (isAllDay(memo)) {
    const DateTime::Fields d = memo.timestamp.toLocal().fields();
    return event + QStringLiteral("_%1%2%3")
                       .arg(d.year, 4, 10, QLatin1Char('0'))
                       .arg(d.month, 2, 10, QLatin1Char('0'))
                       .arg(d.day, 2, 10, QLatin1Char('0'));
  }
  // Timed memos use the UTC start in basic ISO form with a trailing Z.
  return event + u'_' + memo.timestamp.toUtc().toQDateTime().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
}

QFuture<void> RecurrenceService::deleteThisOnly(const MemoPtr& memo) {
  // Any exception from the tombstone or the delete becomes a failed future.
  try {
    deleteOne(memo->id);
  } catch (...) {
    return Futures::failed(std::current_exception());
  }
  return Futures::ready();
}

QFuture<void> RecurrenceService::deleteFutureRecurring(const MemoPtr& memo) {
  // A memo outside any series is deleted alone.
  if (!memo->recurrenceGroupId) return deleteThisOnly(memo);
  const QString group = *memo->recurrenceGroupId;
  const DateTime from = memo->date;
  try {
    // The date test keeps the memo's own date, so the memo itself is deleted along with the later
    // ones.
    QList<MemoPtr> doomed;
    for (const MemoPtr& m : BoxwellService::getAllMemos()) {
      if (m->recurrenceGroupId == group && !m->date.isBefore(from)) doomed.push_back(m);
    }
    for (const MemoPtr& m : doomed) {
      const std::optional<QString> occurrence = occurrenceEventId(*m);
      // Only a memo with both a rule and an event id gets a calendar tombstone under its
      // occurrence id; an exception part-way fails the future and leaves the earlier deletions
      // done.
      if (occurrence && m->recurrenceRule) BoxwellService::addCalendarTombstone(*occurrence);
      deleteOne(m->id);
    }
  } catch (...) {
    return Futures::failed(std::current_exception());
  }
  return Futures::ready();
}

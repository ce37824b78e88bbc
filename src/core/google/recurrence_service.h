#pragma once

#include <QFuture>
#include <QList>
#include <QString>
#include <optional>

#include "core/base/date_time.h"
#include "core/memos/memo.h"

// Repeat rules and the local copies of a repeating event: the rule text, the occurrence dates,
// the stored copies of about six months, and deleting one memo of a series or a memo with the
// rest of its series.
//
// Occurrences follow the rule the way the calendar expands it (RFC 5545): days and weeks are
// calendar days at the same wall-clock time (a daylight-saving change does not move them), a
// monthly rule on the 31st skips months without one, a yearly rule on 29 February skips years
// without one.
class RecurrenceService {
 public:
  static constexpr int kMinInterval = 1;
  static constexpr int kMaxInterval = 1000;
  // Copies stored for one series at most (six months of daily copies are about 184).
  static constexpr int kMaxCopies = 400;

  // "RRULE:FREQ=<frequency>" and ";INTERVAL=<n>" when n > 1.
  static QString buildRRule(const QString& frequency, int interval);
  // The rule's frequency ("FREQ=" followed by word characters); none without one.
  static std::optional<QString> parseFreq(const QString& rule);
  // The rule's interval ("INTERVAL=" and digits), 1 without one, clamped to 1..1000.
  static int parseInterval(const QString& rule);

  // The k-th occurrence after `base` (k >= 1) for the frequency and interval, at base's
  // wall-clock time; none when the calendar skips it (no such day in that month or year).
  // An unknown frequency counts as daily.
  static std::optional<DateTime> nextDate(const DateTime& base, const QString& frequency, int interval, int k);

  // The copies of the series memo for the six months after its date (a copy on the last day
  // included), stored in one batch and returned in occurrence order. Each copy keeps the event's
  // time of day and its duration; the memo's series id is its recurrenceGroupId or its id.
  // An empty list for a rule without a frequency. A store failure fails the future (no copy stored).
  static QFuture<QList<MemoPtr>> generateRecurringMemos(const MemoPtr& memo, const QString& rule);

  // The calendar's id of this memo's own occurrence: for a memo of a series made here (it has
  // the rule and the series' event id) the instance id "<event>_<YYYYMMDDTHHMMSSZ>" (UTC start)
  // or "<event>_<YYYYMMDD>" (all-day); otherwise its calendarEventId.
  static std::optional<QString> occurrenceEventId(const Memo& memo);

  // Tombstones and deletes the memo; when the mesh is connected, starts recording the deletion
  // for sync without awaiting it. Does not touch Google Calendar. A store failure fails the future.
  static QFuture<void> deleteThisOnly(const MemoPtr& memo);

  // Deletes, like deleteThisOnly, every stored memo of the memo's series (same
  // recurrenceGroupId) whose date is the memo's date or later; without a series, the memo alone.
  // Records a calendar tombstone for each deleted occurrence of a series made here, so a pull
  // cannot bring them back; deletes no calendar event.
  static QFuture<void> deleteFutureRecurring(const MemoPtr& memo);
};

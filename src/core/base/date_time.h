#pragma once

#include <QDateTime>
#include <cstdint>

// An instant with a flag that says whether it is read as UTC or as local wall-clock time, to the
// microsecond. The box store keeps the same pair at millisecond precision (milliseconds since the
// epoch, rounded down, plus the UTC flag); texts exchanged with peers carry microseconds too, so the
// app side keeps them until a value is stored.
//
// Local time is the process's zone (TZ), read through the C library.
//
// Turning local wall-clock fields into an instant (`local`, the text parser) uses one rule for the
// hours that a daylight-saving change makes ambiguous or skips:
// - a wall-clock time that occurs twice (clocks set back) is the earlier of the two instants, the
//   one still on the offset before the change (summer time);
// - a wall-clock time that does not occur (clocks set forward) is read with the offset in force
//   before the gap, so it lands as far after the gap's start as it names: 02:30 on a day that
//   jumps from 02:00 to 03:00 becomes 03:30.
class DateTime {
 public:
  // Calendar fields in the value's own zone. `year` may be 0 or negative (proleptic Gregorian).
  struct Fields {
    int64_t year = 1970;
    int month = 1;  // 1..12
    int day = 1;    // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    int microsecond = 0;
  };

  // Largest distance from the epoch that the store accepts: 8,640,000,000,000,000 ms.
  static constexpr int64_t kMaxMilliseconds = 8'640'000'000'000'000;

  DateTime() = default;  // the epoch, UTC

  static DateTime fromMicrosecondsSinceEpoch(int64_t us, bool isUtc = false);
  static DateTime fromMillisecondsSinceEpoch(int64_t ms, bool isUtc = false);

  // Fields out of their range carry over (month 13 is January of the next year, minute 60 the
  // next hour), so date arithmetic on fields is possible.
  static DateTime local(int64_t year, int month = 1, int day = 1, int hour = 0, int minute = 0,
                        int second = 0, int millisecond = 0, int microsecond = 0);
  static DateTime utc(int64_t year, int month = 1, int day = 1, int hour = 0, int minute = 0,
                      int second = 0, int millisecond = 0, int microsecond = 0);
  static DateTime fromFields(const Fields& f, bool isUtc);

  // The current time as a local value (from the system clock; services take an injected clock).
  static DateTime now();

  int64_t microsecondsSinceEpoch() const { return us_; }
  int64_t millisecondsSinceEpoch() const;  // rounded toward negative infinity
  bool isUtc() const { return utc_; }

  DateTime toUtc() const { return fromMicrosecondsSinceEpoch(us_, true); }
  DateTime toLocal() const { return fromMicrosecondsSinceEpoch(us_, false); }

  // The same instant at millisecond precision (what the store keeps).
  DateTime truncatedToMilliseconds() const;

  DateTime addMicroseconds(int64_t us) const { return fromMicrosecondsSinceEpoch(us_ + us, utc_); }
  DateTime addSeconds(int64_t s) const { return addMicroseconds(s * 1'000'000); }

  Fields fields() const;
  int64_t year() const { return fields().year; }
  int month() const { return fields().month; }
  int day() const { return fields().day; }

  // Seconds east of UTC at this instant: 0 for a UTC value.
  int utcOffsetSeconds() const;

  // Same instant and same flag.
  bool operator==(const DateTime& o) const { return us_ == o.us_ && utc_ == o.utc_; }
  bool operator!=(const DateTime& o) const { return !(*this == o); }

  // Instants only, whatever the flags.
  bool isBefore(const DateTime& o) const { return us_ < o.us_; }
  bool isAfter(const DateTime& o) const { return us_ > o.us_; }
  bool isAtSameMomentAs(const DateTime& o) const { return us_ == o.us_; }

  QDateTime toQDateTime() const;
  static DateTime fromQDateTime(const QDateTime& dt);

  // Helpers for calendar arithmetic (proleptic Gregorian, days since 1970-01-01).
  static int64_t daysFromCivil(int64_t year, int month, int day);
  static void civilFromDays(int64_t days, int64_t& year, int& month, int& day);
  static int daysInMonth(int64_t year, int month);
  // Offset of the local zone (seconds east of UTC) at the instant `epochSeconds`.
  static int localOffsetAt(int64_t epochSeconds);

 private:
  DateTime(int64_t us, bool utc) : us_(us), utc_(utc) {}

  int64_t us_ = 0;
  bool utc_ = true;
};

/*
 * Converts between microsecond instants, proleptic Gregorian calendar fields and Qt date-times. A
 * value is a microsecond count since the epoch plus a UTC flag. Calendar work goes through the
 * day-count pair daysFromCivil and civilFromDays, and the local zone is read only through
 * localOffsetAt. fields() adds the offset before splitting an instant, and fromFields subtracts
 * the one localWallToInstant chooses. Floor division keeps results right before 1970.
 */
#include "core/base/date_time.h"

#include <chrono>
#include <ctime>

namespace {

// C++ division truncates toward zero; this rounds down instead, so floorDiv(-1, 1000) is -1 and
// floorMod(-1, 1000) is 999.
int64_t floorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

int64_t floorMod(int64_t a, int64_t b) { return a - floorDiv(a, b) * b; }

constexpr int64_t kUsPerSecond = 1'000'000;

// Local wall-clock seconds (counted as if the wall clock were UTC) to an instant in seconds,
// with the documented rule for ambiguous and skipped hours.
int64_t localWallToInstant(int64_t wall) {
  // The offsets a day to each side stand for the offsets before and after any change near wall.
  const int before = DateTime::localOffsetAt(wall - 86400);
  const int after = DateTime::localOffsetAt(wall + 86400);
  const int offsets[2] = {before, after};
  bool found = false;
  int64_t best = 0;
  for (int o : offsets) {
    const int64_t t = wall - o;
    // An offset fits only if the zone really has it at the instant it yields.
    if (DateTime::localOffsetAt(t) != o) continue;
    if (!found || t < best) best = t;  // the earlier instant wins an ambiguous hour
    found = true;
  }
  if (found) return best;
  // Example: with +1h before and +2h after a jump at local 02:00, wall 02:30 minus 1h lands after
  // the change and minus 2h before it, so neither fits; the result reads back as 03:30.
  return wall - before;  // inside a gap: read with the offset before it
}

}  // namespace

DateTime DateTime::fromMicrosecondsSinceEpoch(int64_t us, bool isUtc) { return DateTime(us, isUtc); }

DateTime DateTime::fromMillisecondsSinceEpoch(int64_t ms, bool isUtc) {
  return DateTime(ms * 1000, isUtc);
}

// Rounds down, so -1 microsecond becomes -1 ms, not 0.
int64_t DateTime::millisecondsSinceEpoch() const { return floorDiv(us_, 1000); }

DateTime DateTime::truncatedToMilliseconds() const {
  return DateTime(millisecondsSinceEpoch() * 1000, utc_);
}

int64_t DateTime::daysFromCivil(int64_t y, int m, int d) {
  // Carry months outside 1..12 into the year first.
  int64_t mm = static_cast<int64_t>(m) - 1;
  // Example: month 13 of 2023 gives mm = 12, so the year becomes 2024 and the month 1; month 0
  // becomes December of the year before.
  y += floorDiv(mm, 12);
  m = static_cast<int>(floorMod(mm, 12)) + 1;
  // Counting years from March puts the leap day at the end of the year.
  y -= m <= 2 ? 1 : 0;
  const int64_t era = floorDiv(y, 400);
  const int64_t yoe = y - era * 400;
  const int64_t mp = (m + 9) % 12;
  const int64_t doy = (153 * mp + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // Example: 2000-03-01 gives era 5, yoe 0, doy 0, so 5 * 146097 - 719468 = 11017 days.
  return era * 146097 + doe - 719468;
}

void DateTime::civilFromDays(int64_t z, int64_t& year, int& month, int& day) {
  z += 719468;
  const int64_t era = floorDiv(z, 146097);
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February belong to the March-based year before, so they add one.
  year = yoe + era * 400 + (month <= 2 ? 1 : 0);
}

int DateTime::daysInMonth(int64_t year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  if (month == 2) {
    // floorMod keeps the leap rule right for negative years: year 0 and year -4 are leap years.
    const bool leap = (floorMod(year, 4) == 0 && floorMod(year, 100) != 0) || floorMod(year, 400) == 0;
    return leap ? 29 : 28;
  }
  return kDays[month - 1];
}

int DateTime::localOffsetAt(int64_t epochSeconds) {
  const std::time_t t = static_cast<std::time_t>(epochSeconds);
  std::tm tm{};
  // A failed conversion counts as offset 0, the same as UTC.
  if (localtime_r(&t, &tm) == nullptr) return 0;
  return static_cast<int>(tm.tm_gmtoff);
}

DateTime DateTime::fromFields(const Fields& f, bool isUtc) {
  const int64_t days = daysFromCivil(f.year, f.month, f.day);
  const int64_t wall = days * 86400 + int64_t{f.hour} * 3600 + int64_t{f.minute} * 60 + f.second;
  const int64_t sub = int64_t{f.millisecond} * 1000 + f.microsecond;
  // Sub-second parts may carry into whole seconds before the zone is applied.
  const int64_t wallUs = wall * kUsPerSecond + sub;
  // Carries sub-second overflow: millisecond 1500 moves the second on by one and leaves rest at
  // 500000.
  const int64_t wallS = floorDiv(wallUs, kUsPerSecond);
  const int64_t rest = wallUs - wallS * kUsPerSecond;
  const int64_t instantS = isUtc ? wallS : localWallToInstant(wallS);
  return DateTime(instantS * kUsPerSecond + rest, isUtc);
}

DateTime DateTime::local(int64_t year, int month, int day, int hour, int minute, int second,
                         int millisecond, int microsecond) {
  return fromFields({year, month, day, hour, minute, second, millisecond, microsecond}, false);
}

DateTime DateTime::utc(int64_t year, int month, int day, int hour, int minute, int second,
                       int millisecond, int microsecond) {
  return fromFields({year, month, day, hour, minute, second, millisecond, microsecond}, true);
}

DateTime DateTime::now() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  return DateTime(std::chrono::duration_cast<std::chrono::microseconds>(since).count(), false);
}

int DateTime::utcOffsetSeconds() const {
  if (utc_) return 0;
  return localOffsetAt(floorDiv(us_, kUsPerSecond));
}

DateTime::Fields DateTime::fields() const {
  const int64_t secs = floorDiv(us_, kUsPerSecond);
  const int64_t sub = us_ - secs * kUsPerSecond;
  // UTC values get offset 0, so their wall time is the instant itself.
  const int64_t wall = secs + utcOffsetSeconds();
  const int64_t days = floorDiv(wall, 86400);
  const int64_t sod = wall - days * 86400;
  Fields f;
  civilFromDays(days, f.year, f.month, f.day);
  f.hour = static_cast<int>(sod / 3600);
  f.minute = static_cast<int>((sod / 60) % 60);
  f.second = static_cast<int>(sod % 60);
  f.millisecond = static_cast<int>(sub / 1000);
  f.microsecond = static_cast<int>(sub % 1000);
  return f;
}

QDateTime DateTime::toQDateTime() const {
  // QDateTime holds milliseconds, so microseconds are dropped, rounding down.
  return QDateTime::fromMSecsSinceEpoch(millisecondsSinceEpoch(), utc_ ? Qt::UTC : Qt::LocalTime);
}

DateTime DateTime::fromQDateTime(const QDateTime& dt) {
  // Only Qt::UTC sets the flag; any other time spec becomes a local value.
  return fromMillisecondsSinceEpoch(dt.toMSecsSinceEpoch(), dt.timeSpec() == Qt::UTC);
}

#pragma once

#include <cstdint>

namespace boxwell {

// An instant stored to the millisecond, with a flag that says whether it is a UTC value or a
// local-time value. This is what the codec writes with disk type id 18.
struct DateTime {
  // Largest magnitude of milliseconds since the epoch that a date-time may have (±100,000,000
  // days); a stored count outside this range is refused when read and when written.
  static constexpr std::int64_t kMaxMillisecondsSinceEpoch = 8'640'000'000'000'000;

  std::int64_t millisecondsSinceEpoch = 0;
  bool isUtc = false;

  // Microseconds since the epoch divided by 1000, rounded toward negative infinity: one
  // microsecond before the epoch becomes -1 ms.
  static DateTime fromMicrosecondsSinceEpoch(std::int64_t microseconds, bool isUtc);

  bool isInRange() const {
    return millisecondsSinceEpoch >= -kMaxMillisecondsSinceEpoch &&
           millisecondsSinceEpoch <= kMaxMillisecondsSinceEpoch;
  }

  friend bool operator==(const DateTime&, const DateTime&) = default;
};

}  // namespace boxwell

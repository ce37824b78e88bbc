#pragma once

#include <cstdint>

#include "boxwell/binary/date_time.h"

namespace boxwell {

// The legacy date-time kind: a local-time instant read from disk type id 16. It is kept as its
// own kind only so that a value read with id 16 is written back with id 16; everywhere else it
// behaves as a local DateTime (see toDateTime and Value::asDateTime).
struct DateTimeWithoutTZ {
  std::int64_t millisecondsSinceEpoch = 0;

  DateTime toDateTime() const { return DateTime{millisecondsSinceEpoch, false}; }

  friend bool operator==(const DateTimeWithoutTZ&, const DateTimeWithoutTZ&) = default;
};

}  // namespace boxwell

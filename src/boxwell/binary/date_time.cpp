#include "boxwell/binary/date_time.h"

namespace boxwell {

DateTime DateTime::fromMicrosecondsSinceEpoch(std::int64_t microseconds, bool isUtc) {
  std::int64_t ms = microseconds / 1000;
  if (microseconds % 1000 < 0) --ms;  // floor for negative counts
  return DateTime{ms, isUtc};
}

}  // namespace boxwell

#include "core/base/local_offset_cache.h"

#include <climits>

namespace {

constexpr int kMixed = INT_MIN;  // no zone has this offset

int64_t floorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

}  // namespace

int LocalOffsetCache::offsetAt(int64_t epochSeconds) {
  const int64_t hour = floorDiv(epochSeconds, 3600);
  auto [it, added] = offsetOfHour_.try_emplace(hour, kMixed);
  if (added) {
    // Zones change offset at most once within an hour, so equal ends mean one offset throughout.
    const int first = DateTime::localOffsetAt(hour * 3600);
    const int last = DateTime::localOffsetAt(hour * 3600 + 3599);
    it->second = first == last ? first : kMixed;
  }
  return it->second != kMixed ? it->second : DateTime::localOffsetAt(epochSeconds);
}

int64_t LocalOffsetCache::dayOf(const DateTime& dt) {
  const int64_t seconds = floorDiv(dt.microsecondsSinceEpoch(), 1'000'000);
  return floorDiv(dt.isUtc() ? seconds : seconds + offsetAt(seconds), 86400);
}

#pragma once

#include <cstdint>
#include <unordered_map>

#include "core/base/date_time.h"

// The local zone's offsets (and so the calendar days) of many instants in one pass, asking the C
// library about once per hour of time seen instead of once per instant. An hour is trusted when
// the offsets at its first and its last second agree; an hour that holds a zone change is asked
// for each instant in it, so the results are always those of DateTime::localOffsetAt.
//
// Make one for a pass and drop it after: the process's zone can change while the app runs.
class LocalOffsetCache {
 public:
  // DateTime::localOffsetAt(epochSeconds).
  int offsetAt(int64_t epochSeconds);
  // The calendar day of `dt` in its own zone (UTC or local), as days since 1970-01-01: what
  // DateTime::daysFromCivil gives for dt.fields().
  int64_t dayOf(const DateTime& dt);

 private:
  std::unordered_map<int64_t, int> offsetOfHour_;  // kMixed for an hour holding a change
};

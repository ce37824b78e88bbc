// test-tz: UTC Europe/Berlin America/St_Johns Australia/Lord_Howe America/Santiago
#include "core/base/local_offset_cache.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// St John's and Lord Howe change their clocks in the middle of a UTC hour; Santiago changes at
// local midnight, so a wrong offset there also gives a wrong day.
bool zoneHasDaylightSaving() {
  const char* tz = std::getenv("TZ");
  return tz != nullptr && std::string(tz) != "UTC";
}

// The hours (since the epoch) in which the offset changes, over 2024 to 2026.
std::vector<int64_t> changeHours() {
  std::vector<int64_t> hours;
  const int64_t from = DateTime::utc(2024).microsecondsSinceEpoch() / 1'000'000 / 3600;
  const int64_t to = DateTime::utc(2027).microsecondsSinceEpoch() / 1'000'000 / 3600;
  for (int64_t h = from; h < to; ++h) {
    if (DateTime::localOffsetAt(h * 3600) != DateTime::localOffsetAt(h * 3600 + 3600)) hours.push_back(h);
  }
  return hours;
}

int64_t referenceDay(const DateTime& dt) {
  const DateTime::Fields f = dt.fields();
  return DateTime::daysFromCivil(f.year, f.month, f.day);
}

TEST(LocalOffsetCache, AgreesWithTheCLibraryAcrossZoneChanges) {
  const std::vector<int64_t> hours = changeHours();
  if (zoneHasDaylightSaving()) ASSERT_GE(hours.size(), 6u) << "the zone's changes were not found";

  LocalOffsetCache cache;
  // Every second of the hours around each change, first from the hour's end backwards so that
  // the hour is filled by an instant after the change, then forwards.
  for (int64_t h : hours) {
    for (int64_t s = (h + 2) * 3600 - 1; s >= (h - 1) * 3600; --s) {
      ASSERT_EQ(cache.offsetAt(s), DateTime::localOffsetAt(s)) << "at " << s;
      const DateTime local = DateTime::fromMicrosecondsSinceEpoch(s * 1'000'000 + 999'999, false);
      ASSERT_EQ(cache.dayOf(local), referenceDay(local)) << "at " << s;
    }
    LocalOffsetCache fresh;
    for (int64_t s = (h - 1) * 3600; s < (h + 2) * 3600; ++s) ASSERT_EQ(fresh.offsetAt(s), DateTime::localOffsetAt(s));
  }
  // Days of local and UTC values every 7 minutes over three years, and before the epoch.
  for (int64_t s = DateTime::utc(2024).microsecondsSinceEpoch() / 1'000'000;
       s < DateTime::utc(2027).microsecondsSinceEpoch() / 1'000'000; s += 420) {
    for (bool utc : {false, true}) {
      const DateTime dt = DateTime::fromMicrosecondsSinceEpoch(s * 1'000'000, utc);
      ASSERT_EQ(cache.dayOf(dt), referenceDay(dt)) << s << (utc ? " UTC" : " local");
    }
  }
  for (int64_t us : {int64_t{-1}, int64_t{-86'400'000'001}, -DateTime::kMaxMilliseconds * 1000}) {
    for (bool utc : {false, true}) {
      const DateTime dt = DateTime::fromMicrosecondsSinceEpoch(us, utc);
      EXPECT_EQ(cache.dayOf(dt), referenceDay(dt)) << us;
    }
  }
}

}  // namespace

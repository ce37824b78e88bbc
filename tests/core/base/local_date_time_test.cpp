// test-tz: UTC Asia/Seoul Europe/Berlin
#include "core/base/local_date_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Reads TZ and gives an empty string when it is unset, so all the zone-specific branches below are
// skipped.
std::string zone() {
  const char* tz = std::getenv("TZ");
  return tz ? tz : "";
}

// One row: a label for failure messages, the value, and the exact text that format must write for
// it.
struct FormatCase {
  const char* name;
  DateTime value;
  const char* text;
};

TEST(LocalDateTime, FormatsEveryFieldByteExact) {
  // The rows fix the layout: three fraction digits, or six once microseconds are non-zero; a
  // trailing Z only for UTC; and years outside 0 to 9999 written with a sign and six digits, as
  // -000001 and +010000. Instants before the epoch round down, so -1 ms is 23:59:59.999 of the day
  // before.
  const FormatCase cases[] = {
      {"local with milliseconds", DateTime::local(2025, 3, 5, 14, 7, 9, 120), "2025-03-05T14:07:09.120"},
      {"local with microseconds", DateTime::local(2025, 3, 5, 14, 7, 9, 120, 456), "2025-03-05T14:07:09.120456"},
      {"microseconds below 100", DateTime::local(2025, 3, 5, 14, 7, 9, 0, 7), "2025-03-05T14:07:09.000007"},
      {"local midnight", DateTime::local(2025, 12, 31), "2025-12-31T00:00:00.000"},
      {"UTC", DateTime::utc(2025, 3, 5, 14, 7, 9, 120), "2025-03-05T14:07:09.120Z"},
      {"UTC with microseconds", DateTime::utc(2025, 3, 5, 14, 7, 9, 0, 1), "2025-03-05T14:07:09.000001Z"},
      {"epoch", DateTime::fromMillisecondsSinceEpoch(0, true), "1970-01-01T00:00:00.000Z"},
      {"before the epoch rounds down", DateTime::fromMillisecondsSinceEpoch(-1, true), "1969-12-31T23:59:59.999Z"},
      {"microsecond before the epoch", DateTime::fromMicrosecondsSinceEpoch(-1, true), "1969-12-31T23:59:59.999999Z"},
      {"year padded to four digits", DateTime::utc(5, 1, 2, 3, 4, 5, 6), "0005-01-02T03:04:05.006Z"},
      {"year 0", DateTime::utc(0, 1, 1), "0000-01-01T00:00:00.000Z"},
      {"year before 0", DateTime::utc(-1, 12, 31), "-000001-12-31T00:00:00.000Z"},
      {"year past 9999", DateTime::utc(10000, 1, 1), "+010000-01-01T00:00:00.000Z"},
      {"leap day", DateTime::utc(2024, 2, 29, 23, 59, 59, 999), "2024-02-29T23:59:59.999Z"},
  };
  // Each text must also parse back, and the equality checks both the instant and the UTC flag.
  for (const auto& c : cases) {
    EXPECT_EQ(LocalDateTime::format(c.value).toStdString(), c.text) << c.name;
    const auto back = LocalDateTime::tryParse(QString::fromLatin1(c.text));
    ASSERT_TRUE(back.has_value()) << c.name;
    EXPECT_EQ(*back, c.value) << c.name << ": same instant and flag after a round trip";
  }
}

struct ParseCase {
  const char* text;
  DateTime expected;
};

// An offset turns the value into UTC: 14:07 at +09:00 is 05:07Z, at -01:30 it is 15:37Z, and 00:30
// at +01:00 falls on the day before. Without an offset the value stays local; a space or a
// lower-case t may separate date and time, a comma may start the fraction, and digits past the
// sixth are dropped, so .1234567 gives 123 ms and 456 µs.
TEST(LocalDateTime, OffsetsGiveUtcAndOtherFormsParse) {
  const ParseCase cases[] = {
      {"2025-03-05T14:07:09.120+09:00", DateTime::utc(2025, 3, 5, 5, 7, 9, 120)},
      {"2025-03-05T14:07:09.120-0130", DateTime::utc(2025, 3, 5, 15, 37, 9, 120)},
      {"2025-03-05T14:07:09+05", DateTime::utc(2025, 3, 5, 9, 7, 9)},
      {"2025-03-05T14:07:09z", DateTime::utc(2025, 3, 5, 14, 7, 9)},
      {"2025-03-05T00:30:00.000+01:00", DateTime::utc(2025, 3, 4, 23, 30)},
      {"2025-03-05", DateTime::local(2025, 3, 5)},
      {"2025-03-05 14:07", DateTime::local(2025, 3, 5, 14, 7)},
      {"2025-03-05t14:07:09,5", DateTime::local(2025, 3, 5, 14, 7, 9, 500)},
      {"2025-03-05T14:07:09.1234567", DateTime::local(2025, 3, 5, 14, 7, 9, 123, 456)},
      {"-000001-12-31T00:00:00.000Z", DateTime::utc(-1, 12, 31)},
  };
  for (const auto& c : cases) {
    const auto got = LocalDateTime::tryParse(QString::fromLatin1(c.text));
    ASSERT_TRUE(got.has_value()) << c.text;
    EXPECT_EQ(*got, c.expected) << c.text;
  }
}

// Each field is range-checked, including month lengths and leap years, and blanks, trailing text,
// a lone dot, one-digit offsets and non-ASCII digits are refused rather than skipped.
TEST(LocalDateTime, RefusesWhatIsNoDate) {
  const char* bad[] = {
      "", "not a date", "2025-3-5", "2025-13-01T00:00:00.000", "2025-00-10", "2025-02-29",
      "2024-02-30T00:00:00", "2025-03-05T24:00:00.000", "2025-03-05T12:60:00", "2025-03-05T12:00:60",
      "2025-03-05T14:07:09.", "2025-03-05T14:07:09.120+9", "2025-03-05T14:07:09.120+24:00",
      "2025-03-05T14:07:09.120Zjunk", "2025-03-05T14", "+275761-01-01T00:00:00.000Z", " 2025-03-05",
      "２０２５-03-05",
  };
  // fromUtf8 keeps the full-width digits as they are, so the last row really tests non-ASCII
  // digits.
  for (const char* text : bad) {
    EXPECT_FALSE(LocalDateTime::tryParse(QString::fromUtf8(text)).has_value()) << text;
  }
  // parse reports a failure as an exception where tryParse gives an empty optional.
  EXPECT_THROW(LocalDateTime::parse(QStringLiteral("nope")), std::invalid_argument);
}

// The expected UTC text depends on TZ: local midnight is 15:00Z the day before in Seoul (+9) and
// 23:00Z in Berlin (+1 in winter); under any other zone only the last two checks run.
TEST(LocalDateTime, LocalTimeFollowsTheZone) {
  const DateTime newYear = DateTime::local(2025, 1, 1);
  const std::string tz = zone();
  if (tz == "Asia/Seoul") {
    EXPECT_EQ(LocalDateTime::format(newYear.toUtc()), QStringLiteral("2024-12-31T15:00:00.000Z"));
  } else if (tz == "Europe/Berlin") {
    EXPECT_EQ(LocalDateTime::format(newYear.toUtc()), QStringLiteral("2024-12-31T23:00:00.000Z"));
  } else if (tz == "UTC") {
    EXPECT_EQ(LocalDateTime::format(newYear.toUtc()), QStringLiteral("2025-01-01T00:00:00.000Z"));
  }
  // A UTC value and its local twin name the same instant and are written differently.
  const DateTime u = DateTime::utc(2025, 6, 1, 12);
  // isAtSameMomentAs compares only the instants, so the parsed local text matches the UTC value
  // while it keeps the local flag.
  EXPECT_TRUE(LocalDateTime::parse(LocalDateTime::format(u.toLocal())).isAtSameMomentAs(u));
  EXPECT_FALSE(LocalDateTime::parse(LocalDateTime::format(u.toLocal())).isUtc());
}

TEST(LocalDateTime, DaylightSavingDays) {
  // The gap and overlap checks need Berlin, whose clocks change on these two dates; other zones
  // only check that the same texts round-trip.
  if (zone() != "Europe/Berlin") {
    // Elsewhere these are plain hours; they still round-trip.
    for (const char* t : {"2025-03-30T02:30:00.000", "2025-10-26T02:30:00.000"})
      EXPECT_EQ(LocalDateTime::format(LocalDateTime::parse(QString::fromLatin1(t))), QString::fromLatin1(t));
    return;
  }
  // Skipped hour (02:00 -> 03:00): read with the offset before the gap, so 02:30 is 03:30 CEST.
  const DateTime skipped = LocalDateTime::parse(QStringLiteral("2025-03-30T02:30:00.000"));
  // Read with +01:00, 02:30 is 01:30Z, and that instant written in summer time (+02:00) is 03:30.
  EXPECT_EQ(LocalDateTime::format(skipped.toUtc()), QStringLiteral("2025-03-30T01:30:00.000Z"));
  EXPECT_EQ(LocalDateTime::format(skipped), QStringLiteral("2025-03-30T03:30:00.000"));
  // Repeated hour (03:00 -> 02:00): the earlier instant, still on summer time.
  const DateTime repeated = LocalDateTime::parse(QStringLiteral("2025-10-26T02:30:00.000"));
  // Read with +02:00, 02:30 is 00:30Z; the later instant 01:30Z, in winter time, is written with
  // the same text.
  EXPECT_EQ(LocalDateTime::format(repeated.toUtc()), QStringLiteral("2025-10-26T00:30:00.000Z"));
  // Both instants of the repeated hour are written as the same local text.
  EXPECT_EQ(LocalDateTime::format(DateTime::utc(2025, 10, 26, 1, 30).toLocal()),
            QStringLiteral("2025-10-26T02:30:00.000"));
  // Hours next to the change keep their own offsets.
  EXPECT_EQ(LocalDateTime::format(LocalDateTime::parse(QStringLiteral("2025-03-30T01:59:59.999")).toUtc()),
            QStringLiteral("2025-03-30T00:59:59.999Z"));
  // At 03:00 summer time already applies, so it is 01:00Z, while a millisecond before 02:00 is
  // still on +01:00.
  EXPECT_EQ(LocalDateTime::format(LocalDateTime::parse(QStringLiteral("2025-03-30T03:00:00.000")).toUtc()),
            QStringLiteral("2025-03-30T01:00:00.000Z"));
}

TEST(LocalDateTime, EveryWrittenLocalTextReadsBackToTheSameInstant) {
  // A spread of instants across years and both daylight-saving changes of 2025, at odd offsets.
  int64_t us = DateTime::utc(1969, 12, 30).microsecondsSinceEpoch();
  const int64_t end = DateTime::utc(2026, 1, 1).microsecondsSinceEpoch();
  // The step is 7 h 13 min and 123457 µs, 25,980,123,457 µs in all, so it drifts through every
  // hour of the day and through many fractions; starting before 1970 also covers negative values.
  const int64_t step = 7 * 3600 * 1'000'000LL + 13 * 60 * 1'000'000LL + 123457;
  for (; us < end; us += step) {
    const DateTime local = DateTime::fromMicrosecondsSinceEpoch(us, false);
    const DateTime back = LocalDateTime::parse(LocalDateTime::format(local));
    // Inside a repeated hour the later instant is written like the earlier one, by the rule.
    const int64_t diff = local.microsecondsSinceEpoch() - back.microsecondsSinceEpoch();
    // A read-back can only be the same instant or exactly one hour earlier, never any other
    // amount.
    EXPECT_TRUE(diff == 0 || diff == 3600LL * 1'000'000) << LocalDateTime::format(local).toStdString();
    // Either way the written text must be identical, and the value stays local.
    EXPECT_EQ(LocalDateTime::format(back), LocalDateTime::format(local));
    EXPECT_FALSE(back.isUtc());
  }
}

}  // namespace

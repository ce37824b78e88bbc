/*
 * Checks SensitiveDetector::detect against a shared table of sample cases and against focused
 * scenarios for excluded ranges, overlap resolution and large input. The table test compares each
 * returned match, in order, with the expected category, start, end and text. It also checks that
 * the match's range slices the input back to its own text. The other tests use the default
 * category set and pass half-open exclusion ranges as a third argument.
 */
#include "core/security/sensitive/sensitive_detector.h"

#include <gtest/gtest.h>

#include "support/sensitive_samples.h"

namespace {

using SensitiveSamples::allCategories;
using SensitiveSamples::C;
using SensitiveSamples::Case;
using SensitiveSamples::defaults;

class DetectTable : public ::testing::TestWithParam<Case> {};

TEST_P(DetectTable, FindsExactlyTheExpectedMatches) {
  const Case& c = GetParam();
  const QList<SensitiveMatch> got = SensitiveDetector::detect(c.text, c.enabled);
  // Size is asserted first so the per-index loop below never reads past the end of got; the cast
  // matches QList's signed size type.
  ASSERT_EQ(got.size(), static_cast<qsizetype>(c.expected.size())) << c.name;
  for (size_t i = 0; i < c.expected.size(); ++i) {
    const auto& e = c.expected[i];
    const auto& m = got[static_cast<qsizetype>(i)];
    EXPECT_EQ(m.category, e.category) << c.name << " #" << i;
    EXPECT_EQ(m.range.start, e.start) << c.name << " #" << i;
    // The end is derived as start plus the expected text's length, so a three-character match at 4
    // must end at 7.
    EXPECT_EQ(m.range.end, e.start + e.text.size()) << c.name << " #" << i;
    EXPECT_EQ(m.text, e.text) << c.name << " #" << i;
    // Ties the reported range to the reported text: slicing the input by the range must reproduce
    // it exactly.
    EXPECT_EQ(c.text.mid(m.range.start, m.range.length()), m.text) << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Categories, DetectTable, ::testing::ValuesIn(SensitiveSamples::cases()));

TEST(SensitiveDetectorTest, ExcludedRangesDropOverlapsButNotTouches) {
  const QString text = "123-456-789 and 987-654-321";
  // [0, 11) and [16, 27).
  auto got = SensitiveDetector::detect(text, defaults(), {TextRange(10, 12)});
  // The exclusion [10, 12) overlaps the first number's [0, 11) by one character, so only the
  // second match survives.
  ASSERT_EQ(got.size(), 1);
  EXPECT_EQ(got[0].range, TextRange(16, 27));

  // [11, 16) meets the first match's end at 11 and the second's start at 16, and [27, 30) starts
  // at the second's end, so ranges that only touch drop nothing.
  got = SensitiveDetector::detect(text, defaults(), {TextRange(11, 16), TextRange(27, 30)});
  EXPECT_EQ(got.size(), 2);

  // Unsorted and nested exclusions.
  got = SensitiveDetector::detect(text, defaults(), {TextRange(20, 21), TextRange(0, 1), TextRange(18, 19)});
  // [0, 1) lies inside the first match and both [18, 19) and [20, 21) inside the second, so every
  // match goes whatever the order of the list.
  EXPECT_TRUE(got.isEmpty());
}

TEST(SensitiveDetectorTest, ExclusionComesBeforeOverlapResolution) {
  // The card match [0, 19) beats the account match [10, 22); once the card is excluded (it
  // overlaps [0, 5)) nothing beats the account, which does not touch the exclusion.
  const QString text = "1234 5678 9012-3456-78";
  auto got = SensitiveDetector::detect(text, defaults());
  ASSERT_EQ(got.size(), 1);
  EXPECT_EQ(got[0].category, C::cardNumber);

  got = SensitiveDetector::detect(text, defaults(), {TextRange(0, 5)});
  ASSERT_EQ(got.size(), 1);
  EXPECT_EQ(got[0].category, C::bankAccount);
  EXPECT_EQ(got[0].text, "9012-3456-78");
}

TEST(SensitiveDetectorTest, LargeTextKeepsEveryMatch) {
  QString text;
  for (int i = 0; i < 2000; ++i) text += QStringLiteral("memo 900101-1234567 x ");
  const auto got = SensitiveDetector::detect(text, defaults());
  ASSERT_EQ(got.size(), 2000);
  // Each repetition is 22 characters and the number begins 5 characters in, so the last of 2000
  // starts at 1999 * 22 + 5 = 43983.
  EXPECT_EQ(got.back().range.start, 1999 * 22 + 5);
}

}  // namespace

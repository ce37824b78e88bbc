/*
 * Table tests for SizeFormat. Sizes below 1024 print as whole bytes, and larger ones are divided
 * by 1024, 1024² or 1024³ and shown with one decimal, with halves rounding away from zero. GB is
 * the largest unit, so the qint64 maximum prints as a large count of GB.
 */
#include "core/base/size_format.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

struct SizeCase {
  qint64 bytes;
  const char* text;
};

class FormatFileSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(FormatFileSize, MatchesTable) {
  EXPECT_EQ(SizeFormat::formatFileSize(GetParam().bytes).toStdString(), GetParam().text);
}

// The unit is picked from the exact byte count before rounding, so 1048575 bytes, 1023.999 KB, are
// shown as 1024.0 KB, not 1.0 MB.
INSTANTIATE_TEST_SUITE_P(
    Table, FormatFileSize,
    ::testing::Values(SizeCase{0, "0 B"}, SizeCase{1023, "1023 B"}, SizeCase{1024, "1.0 KB"},
                      SizeCase{1536, "1.5 KB"},
                      // 1.25 KB and 1.35 KB: exact halves round up, not to even.
                      SizeCase{1280, "1.3 KB"}, SizeCase{1382, "1.3 KB"}, SizeCase{1383, "1.4 KB"},
                      SizeCase{1075, "1.0 KB"}, SizeCase{1076, "1.1 KB"},
                      SizeCase{1048575, "1024.0 KB"}, SizeCase{1048576, "1.0 MB"},
                      SizeCase{2621440, "2.5 MB"}, SizeCase{1073741823, "1024.0 MB"},
                      SizeCase{1073741824, "1.0 GB"}, SizeCase{1610612736, "1.5 GB"},
                      SizeCase{std::numeric_limits<qint64>::max(), "8589934592.0 GB"}));

TEST(SizeFormatOneDecimal, NegativeHalvesRoundAwayFromZero) {
  EXPECT_EQ(SizeFormat::oneDecimal(-1280, 1024), QStringLiteral("-1.3"));
  // -10/1024 is about -0.0098, which rounds to zero and is written without a minus sign.
  EXPECT_EQ(SizeFormat::oneDecimal(-10, 1024), QStringLiteral("0.0"));
  // The qint64 minimum divided by 2^30 is exactly -8589934592, and even this extreme value
  // formats.
  EXPECT_EQ(SizeFormat::oneDecimal(std::numeric_limits<qint64>::min(), qint64(1) << 30),
            QStringLiteral("-8589934592.0"));
}

}  // namespace

/*
 * Checks CalendarMath's pure helpers against tables of cases. It covers where weeks start, month
 * grids padded with invalid dates, and which days a week or month view shows. It also covers
 * paging limited to 2020–2030, date keys and titles, reading the day of a zoned value, and the
 * header actions and menu entries for each space tier and window width. Each test stands alone
 * with no shared state. Failing rows print their date, so the broken case can be told apart.
 */
#include <gtest/gtest.h>

#include "ui/date_strip/calendar_math.h"

using HA = CalendarMath::HeaderAction;
using ME = CalendarMath::MenuEntry;

// weekStart goes back to the same or previous Sunday: Monday 10 March 2025 goes back one day to 9
// March, and Wednesday 1 January 2020 goes back three days into 2019, so weekStart itself does not
// clamp to the range.
TEST(CalendarMathTest, WeeksStartOnSunday) {
  struct Case {
    QDate day, start;
  };
  const Case cases[] = {
      {QDate(2025, 3, 9), QDate(2025, 3, 9)},     // a Sunday is its own start
      {QDate(2025, 3, 15), QDate(2025, 3, 9)},    // Saturday
      {QDate(2025, 3, 10), QDate(2025, 3, 9)},    // Monday
      {QDate(2025, 3, 1), QDate(2025, 2, 23)},    // across a month
      {QDate(2020, 1, 1), QDate(2019, 12, 29)},   // across the first day of the range
      {QDate(2024, 2, 29), QDate(2024, 2, 25)},   // leap day
  };
  for (const Case& c : cases) EXPECT_EQ(CalendarMath::weekStart(c.day), c.start) << c.day.toString(Qt::ISODate).toStdString();
  // weekDays gives the seven consecutive days from that Sunday: Wednesday 12 March yields 9..15
  // March.
  const auto days = CalendarMath::weekDays(QDate(2025, 3, 12));
  ASSERT_EQ(days.size(), 7);
  EXPECT_EQ(days.first(), QDate(2025, 3, 9));
  EXPECT_EQ(days.last(), QDate(2025, 3, 15));
}

// monthRows pads with invalid QDates instead of neighbouring months' days, so the row count
// follows from day 1's column plus the month length: March 2025 gives 6 + 31 = 37 cells, which
// needs six rows; February 2026 gives 0 + 28 = 28 cells, which is exactly four rows.
TEST(CalendarMathTest, MonthGridLeavesOtherMonthsEmpty) {
  struct Case {
    QDate focused;
    int rows;
    int firstColumn;  // where day 1 sits (0 = Sunday)
  };
  const Case cases[] = {
      {QDate(2025, 3, 20), 6, 6},   // March 2025 starts on a Saturday: six rows
      {QDate(2026, 2, 1), 4, 0},    // February 2026: Sunday start, 28 days, four rows
      {QDate(2024, 2, 10), 5, 4},   // leap February on a Thursday
      {QDate(2030, 12, 31), 5, 0},  // the last month of the range
  };
  for (const Case& c : cases) {
    const auto rows = CalendarMath::monthRows(c.focused);
    ASSERT_EQ(rows.size(), c.rows) << c.focused.toString(Qt::ISODate).toStdString();
    // Counting the valid cells and checking their month proves that no day of the focused month is
    // missing or doubled, and that no other month leaks in.
    int count = 0;
    for (const auto& row : rows) {
      ASSERT_EQ(row.size(), 7);
      for (const QDate& d : row) {
        if (!d.isValid()) continue;
        ++count;
        EXPECT_EQ(d.month(), c.focused.month());
      }
    }
    EXPECT_EQ(count, c.focused.daysInMonth());
    // Day 1 must sit in its weekday column, and every cell to its left in the first row must be
    // empty.
    EXPECT_EQ(rows[0][c.firstColumn], QDate(c.focused.year(), c.focused.month(), 1));
    for (int i = 0; i < c.firstColumn; ++i) EXPECT_FALSE(rows[0][i].isValid());
  }
}

// Week view shows the whole week even across a month end (1 Feb is visible), while month view
// shows only the focused month (25 Jan yes, 1 Feb no); the same date a year earlier is visible in
// neither.
TEST(CalendarMathTest, VisibilityByView) {
  const QDate focused(2025, 1, 29);  // Wednesday; its week runs 26 Jan .. 1 Feb
  struct Case {
    QDate day;
    bool week, month;
  };
  const Case cases[] = {
      {QDate(2025, 1, 26), true, true},  {QDate(2025, 2, 1), true, false}, {QDate(2025, 1, 25), false, true},
      {QDate(2025, 2, 2), false, false}, {QDate(2025, 1, 1), false, true}, {QDate(2024, 1, 29), false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CalendarMath::isDateVisible(c.day, focused, CalendarFormat::week), c.week) << c.day.toString(Qt::ISODate).toStdString();
    EXPECT_EQ(CalendarMath::isDateVisible(c.day, focused, CalendarFormat::month), c.month) << c.day.toString(Qt::ISODate).toStdString();
  }
}

// Week pages land on the adjacent Sunday (12 March goes to 16 or 2 March), and month pages land on
// the adjacent 1st. Going back from 8 January 2020 gives 1 January, not the week's Sunday in 2019.
// 28 December 2030 still reaches Sunday 29 December, but from there the next week would leave the
// range.
TEST(CalendarMathTest, PagesStayInside2020To2030) {
  struct Case {
    QDate focused;
    CalendarFormat format;
    int direction;
    QDate expected;  // invalid: the page would leave the range
  };
  const Case cases[] = {
      {QDate(2025, 3, 12), CalendarFormat::week, +1, QDate(2025, 3, 16)},
      {QDate(2025, 3, 12), CalendarFormat::week, -1, QDate(2025, 3, 2)},
      {QDate(2025, 3, 12), CalendarFormat::month, +1, QDate(2025, 4, 1)},
      {QDate(2025, 1, 12), CalendarFormat::month, -1, QDate(2024, 12, 1)},
      // The first week holds 1 January 2020 (it starts on 29 December 2019).
      {QDate(2020, 1, 8), CalendarFormat::week, -1, QDate(2020, 1, 1)},
      {QDate(2020, 1, 1), CalendarFormat::week, -1, QDate()},
      {QDate(2020, 1, 15), CalendarFormat::month, -1, QDate()},
      {QDate(2030, 12, 28), CalendarFormat::week, +1, QDate(2030, 12, 29)},
      {QDate(2030, 12, 29), CalendarFormat::week, +1, QDate()},
      {QDate(2030, 12, 2), CalendarFormat::month, +1, QDate()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CalendarMath::movePage(c.focused, c.format, c.direction), c.expected)
        << c.focused.toString(Qt::ISODate).toStdString() << " dir " << c.direction;
  }
  // Dates outside the range snap to the nearer end.
  EXPECT_EQ(CalendarMath::clampToRange(QDate(2019, 6, 1)), QDate(2020, 1, 1));
  EXPECT_EQ(CalendarMath::clampToRange(QDate(2031, 1, 1)), QDate(2030, 12, 31));
}

// dateKey leaves month and day unpadded, unlike ISO dates, and weekdayNames starts on Sunday to
// match grid column 0.
TEST(CalendarMathTest, KeysAndMonthYearText) {
  EXPECT_EQ(CalendarMath::dateKey(QDate(2025, 3, 7)), QStringLiteral("2025-3-7"));
  EXPECT_EQ(CalendarMath::dateKey(QDate(2025, 12, 31)), QStringLiteral("2025-12-31"));
  EXPECT_EQ(CalendarMath::monthYearText(QDate(2025, 3, 7)), QStringLiteral("March 2025"));
  EXPECT_EQ(CalendarMath::monthYearText(QDate(2030, 12, 1)), QStringLiteral("December 2030"));
  EXPECT_EQ(CalendarMath::weekdayNames().first(), QStringLiteral("Sun"));
}

// The UTC value at 23:30 on 7 March stays on the 7th whatever the test's local zone, because the
// date is read in the value's own zone.
TEST(CalendarMathTest, DayOfReadsTheValuesOwnZone) {
  EXPECT_EQ(CalendarMath::dayOf(DateTime::utc(2025, 3, 7, 23, 30)), QDate(2025, 3, 7));
  EXPECT_EQ(CalendarMath::dayOf(DateTime::local(2025, 3, 7, 0, 0)), QDate(2025, 3, 7));
}

// Compact shows only search and refresh at any width; comfortable adds settings and theme, and
// spacious adds the view toggle. Below 400 px, comfortable and spacious collapse to search plus a
// menu, while 400 px still counts as wide.
TEST(CalendarMathTest, HeaderActionsByTierAndWindowWidth) {
  struct Case {
    SpaceTier tier;
    int width;
    QList<HA> actions;
  };
  const Case cases[] = {
      {SpaceTier::compact, 800, {HA::search, HA::refresh}},
      {SpaceTier::comfortable, 800, {HA::search, HA::refresh, HA::settings, HA::theme}},
      {SpaceTier::spacious, 800, {HA::search, HA::refresh, HA::settings, HA::theme, HA::viewToggle}},
      {SpaceTier::spacious, 400, {HA::search, HA::refresh, HA::settings, HA::theme, HA::viewToggle}},
      {SpaceTier::comfortable, 399, {HA::search, HA::menu}},
      {SpaceTier::spacious, 399, {HA::search, HA::menu}},
      {SpaceTier::compact, 399, {HA::search, HA::refresh}},  // not narrow at compact
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CalendarMath::headerActions(c.tier, c.width), c.actions) << spaceTierName(c.tier) << " " << c.width;
  }
  // The menu holds what the narrow bar hides; calendarToggle appears only at spacious, just as the
  // viewToggle button does.
  EXPECT_EQ(CalendarMath::menuEntries(SpaceTier::comfortable), (QList<ME>{ME::refresh, ME::settings, ME::theme}));
  EXPECT_EQ(CalendarMath::menuEntries(SpaceTier::spacious),
            (QList<ME>{ME::refresh, ME::settings, ME::theme, ME::calendarToggle}));
}

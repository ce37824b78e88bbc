// test-main: widgets
#include <QApplication>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include "core/base/clock.h"
#include "ui/settings/options_screen.h"
#include "support/fresh_state.h"
#include "support/manual_scheduler.h"
#include "ui/kit/app_shell.h"
#include "ui/kit/app_theme.h"
#include "ui/date_strip/calendar_grid_view.h"
#include "ui/date_strip/calendar_widget.h"
#include "ui/kit/navigator.h"

namespace {

using HA = CalendarMath::HeaderAction;

// A fixed 09:30 time of day, so only the date varies between cases.
DateTime local(int y, int m, int d) { return DateTime::local(y, m, d, 9, 30); }

// Each test builds one CalendarWidget driven by a ManualScheduler, so timers fire only when the
// test advances or flushes them. A fake clock fixes "today", and theme writes land in storedTheme
// instead of being persisted.
class CalendarWidgetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AppShell::resetForTest();
    AppShell::setPlatformDarkProvider([] { return false; });
    AppShell::setThemeModeWriter([this](const QString& mode) { storedTheme = mode; });
  }
  void TearDown() override {
    widget.reset();
    FreshState::close();
  }

  QTemporaryDir dataDir;

  // Replaces any earlier widget, so one test may call it several times. The default width of 700
  // is above the 400 px narrow threshold, and every date the widget reports is appended to picked.
  CalendarWidget& make(DateTime selected, SpaceTier tier = SpaceTier::spacious, int width = 700) {
    fields.selectedDate = selected;
    fields.spaceTier = tier;
    fields.onDateSelected = [this](QDate d) { picked.append(d); };
    ViewEnv env;
    env.scheduler = &timers;
    widget = std::make_unique<CalendarWidget>(fields, env);
    widget->resize(width, 200);
    widget->show();
    timers.flush();  // first frame: the bubble is measured
    return *widget;
  }

  // Pushes a new selection the way an owner would, then flushes so the bubble's re-measuring has
  // run before any assertion.
  void select(DateTime day) {
    fields.selectedDate = day;
    widget->setFields(fields);
    timers.flush();
  }

  // A fresh trackpad gesture, or (continued) more of the same one.
  void swipe(int direction, bool continued = false) {
    // The point lies inside the grid, 40 px down, so the event reaches the grid itself.
    CalendarGridView* grid = widget->grid();
    const QPointF pos(grid->width() / 2.0, 40);
    // A positive direction sends a negative horizontal delta, which pages forward. ScrollBegin
    // starts a new gesture and ScrollUpdate continues the current one, which the grid limits to
    // one page.
    QWheelEvent e(pos, grid->mapToGlobal(pos), QPoint(), QPoint(direction > 0 ? -120 : 120, 0), Qt::NoButton,
                  Qt::NoModifier, continued ? Qt::ScrollUpdate : Qt::ScrollBegin, false);
    QApplication::sendEvent(grid, &e);
  }

  // One notch of an ordinary mouse wheel (no pixel delta, no scroll phase).
  void wheel(int notches) {
    CalendarGridView* grid = widget->grid();
    const QPointF pos(grid->width() / 2.0, 40);
    // Only an angle delta with no pixel delta and no phase, the way a plain mouse wheel reports;
    // each notch is 120, and a negative value means turned down.
    QWheelEvent e(pos, grid->mapToGlobal(pos), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(grid, &e);
  }

  // The assertion makes a missing cell fail the test instead of clicking empty space.
  void tap(QDate day) {
    CalendarGridView* grid = widget->grid();
    const auto rect = grid->cellRect(day);
    ASSERT_TRUE(rect.has_value());
    QTest::mouseClick(grid, Qt::LeftButton, {}, rect->center().toPoint());
  }

  // True only when the bubble exists, the overlay is fully opaque, and the bubble covers exactly
  // that day's cell; a fading or misplaced bubble counts as off.
  bool bubbleOn(QDate day) const {
    const auto bubble = widget->grid()->bubbleRect();
    return bubble && widget->overlayOpacity() == 1.0 && *bubble == *widget->grid()->cellRect(day);
  }

  ManualScheduler timers;
  // Some tests call clock.set before make, so that "today" falls in or out of the shown week.
  Clock::ScopedFake clock{DateTime::local(2025, 3, 12, 10, 0)};  // a Wednesday
  CalendarWidget::Fields fields;
  std::unique_ptr<CalendarWidget> widget;
  QList<QDate> picked;
  QString storedTheme;
};

// After the first flushed frame, the measured cell size is the selected cell's size. The cell's
// digit is fully transparent so that it is not drawn twice.
TEST_F(CalendarWidgetTest, BubbleIsMeasuredFromTheSelectedCellAfterTheFirstFrame) {
  make(local(2025, 3, 14));
  EXPECT_EQ(widget->focusedDay(), QDate(2025, 3, 14));
  EXPECT_EQ(widget->monthYearText(), QStringLiteral("March 2025"));
  ASSERT_TRUE(widget->selectedCellSize().has_value());
  EXPECT_EQ(*widget->selectedCellSize(), widget->grid()->cellRect(QDate(2025, 3, 14))->size());
  EXPECT_TRUE(bubbleOn(QDate(2025, 3, 14)));
  // The bubble shows the digit, so the cell's own digit is hidden.
  EXPECT_EQ(widget->grid()->digitColor(QDate(2025, 3, 14)).alpha(), 0);
}

// Paging hides the bubble at once and re-measures it after 350 ms. It stays hidden while the
// selected day (12 March) is off the shown month, and it is back exactly at 350 ms after returning
// to March.
TEST_F(CalendarWidgetTest, SwipingFadesTheBubbleOutAndBackAfter350ms) {
  make(local(2025, 3, 12));
  CalendarWidget& w = *widget;
  w.toggleView();  // month view
  timers.flush();
  ASSERT_EQ(w.calendarFormat(), CalendarFormat::month);
  ASSERT_TRUE(bubbleOn(QDate(2025, 3, 12)));

  swipe(+1);
  EXPECT_EQ(w.focusedDay(), QDate(2025, 4, 1));
  EXPECT_EQ(w.monthYearText(), QStringLiteral("April 2025"));
  EXPECT_EQ(w.overlayOpacity(), 0.0);
  EXPECT_FALSE(w.grid()->bubbleRect().has_value());  // not in the shown month
  // Advancing moves time past the 350 ms delay; the flush then runs whatever work that scheduled.
  timers.advance(350);
  timers.flush();
  EXPECT_FALSE(w.grid()->bubbleRect().has_value());
  EXPECT_EQ(w.overlayOpacity(), 0.0);  // re-measured: the selected day is not in April

  swipe(-1);
  EXPECT_EQ(w.focusedDay(), QDate(2025, 3, 1));
  EXPECT_EQ(w.overlayOpacity(), 0.0);
  // At 349 ms nothing has fired yet, so the bubble is still fully transparent.
  timers.advance(349);
  EXPECT_EQ(w.overlayOpacity(), 0.0);
  timers.advance(1);
  timers.flush();
  EXPECT_TRUE(bubbleOn(QDate(2025, 3, 12)));
  EXPECT_TRUE(picked.isEmpty());  // browsing never changes the selected day
}

// Most mice only have a vertical wheel: over the strip and the month grid it pages (down = later),
// one page a turn, like the sideways gesture.
TEST_F(CalendarWidgetTest, AnOrdinaryWheelPagesTheStripAndTheMonthGrid) {
  make(local(2025, 3, 12));  // the week of Sunday 9 March
  CalendarWidget& w = *widget;
  // Down by one notch: the 9 March week moves to the 16 March week.
  wheel(-1);
  EXPECT_EQ(w.focusedDay(), QDate(2025, 3, 16));
  wheel(-1);  // the same turn of the wheel: still one page
  EXPECT_EQ(w.focusedDay(), QDate(2025, 3, 16));
  // Real time passes here while the manual scheduler is left alone, so the next notch counts as a
  // new turn.
  QTest::qWait(400);  // a new turn
  wheel(+1);
  EXPECT_EQ(w.focusedDay(), QDate(2025, 3, 9));

  w.toggleView();
  timers.flush();
  ASSERT_EQ(w.calendarFormat(), CalendarFormat::month);
  QTest::qWait(400);
  wheel(-1);
  EXPECT_EQ(w.monthYearText(), QStringLiteral("April 2025"));
  EXPECT_TRUE(picked.isEmpty());
}

// Returning to week view, or leaving the spacious tier while in month view, drops the browsed
// page. Focus goes back to the selected day's week, since month view is offered only at spacious.
TEST_F(CalendarWidgetTest, ViewToggleAndTierChangeReturnToTheSelectedWeek) {
  make(local(2025, 3, 12));
  CalendarWidget& w = *widget;
  w.toggleView();
  swipe(+1);
  swipe(+1, true);  // one page per gesture: a second event within the same gesture does nothing
  EXPECT_EQ(w.focusedDay(), QDate(2025, 4, 1));
  // 400 ms is past the 350 ms bubble delay, so the toggle starts from a settled state.
  timers.advance(400);
  w.toggleView();  // month -> week: back to the selected day's week
  timers.flush();
  EXPECT_EQ(w.calendarFormat(), CalendarFormat::week);
  EXPECT_EQ(w.focusedDay(), QDate(2025, 3, 12));
  EXPECT_TRUE(bubbleOn(QDate(2025, 3, 12)));

  w.toggleView();
  swipe(-1);
  timers.advance(400);
  // From March, month view plus one page back lands on 1 February.
  ASSERT_EQ(w.focusedDay(), QDate(2025, 2, 1));
  fields.spaceTier = SpaceTier::comfortable;  // leaving spacious while in month view
  w.setFields(fields);
  timers.flush();
  EXPECT_EQ(w.calendarFormat(), CalendarFormat::week);
  EXPECT_EQ(w.focusedDay(), QDate(2025, 3, 12));
}

// A selection inside the shown week only moves the bubble (focus stays on 12 March); one outside
// it moves the page to that day.
TEST_F(CalendarWidgetTest, SelectingADayMovesThePageOnlyWhenItIsNotShown) {
  make(local(2025, 3, 12));
  select(local(2025, 3, 15));  // same week (9..15 March)
  EXPECT_EQ(widget->focusedDay(), QDate(2025, 3, 12));
  EXPECT_TRUE(bubbleOn(QDate(2025, 3, 15)));
  select(local(2025, 5, 2));
  EXPECT_EQ(widget->focusedDay(), QDate(2025, 5, 2));
  EXPECT_EQ(widget->monthYearText(), QStringLiteral("May 2025"));
  EXPECT_TRUE(bubbleOn(QDate(2025, 5, 2)));
}

TEST_F(CalendarWidgetTest, SelectedDayOfAnotherMonthInTheWeekShowsItsDigitPlainly) {
  // Today (20 January) lies outside the shown week, so no today tint interferes.
  clock.set(DateTime::local(2025, 1, 20, 8, 0));
  make(local(2025, 1, 29));  // week 26 Jan .. 1 Feb, focused in January
  // 1 February is in the shown week but not the focused month (January), so it gets no bubble. Its
  // digit is drawn in the ordinary onSurface colour, like 30 January.
  select(local(2025, 2, 1));
  EXPECT_EQ(widget->focusedDay(), QDate(2025, 1, 29));
  EXPECT_FALSE(widget->grid()->bubbleRect().has_value());
  const ThemeColors& c = AppTheme::current();
  EXPECT_EQ(widget->grid()->digitColor(QDate(2025, 2, 1)), c.onSurface);
  EXPECT_EQ(widget->grid()->digitColor(QDate(2025, 1, 30)), c.onSurface);
}

TEST_F(CalendarWidgetTest, OtherMonthDaysAreGreyAndTodayIsTintedUnlessSelected) {
  // Today is 3 March, outside the first shown week; selecting 4 March later moves the page to the
  // 2..8 March week, where the tint can be checked.
  clock.set(DateTime::local(2025, 3, 3, 8, 0));
  make(local(2025, 3, 1));  // week 23 Feb .. 1 Mar, focused in March
  CalendarGridView* g = widget->grid();
  // 24 February belongs to another month than the focused March, so it is drawn grey.
  EXPECT_EQ(g->digitColor(QDate(2025, 2, 24)), QColor(0xAE, 0xAE, 0xAE));
  select(local(2025, 3, 4));
  EXPECT_TRUE(g->isTinted(QDate(2025, 3, 3)));
  EXPECT_FALSE(g->isTinted(QDate(2025, 3, 4)));
  // Once today is also the selected day, the bubble replaces the tint.
  select(local(2025, 3, 3));
  EXPECT_FALSE(g->isTinted(QDate(2025, 3, 3)));
  EXPECT_TRUE(bubbleOn(QDate(2025, 3, 3)));
}

// In the first week of the range, 30 December 2019 is shown, but it cannot be tapped and is drawn
// in a different grey (0xBF) from the other-month grey (0xAE). Paging back does nothing, and the
// tap on 3 January also moved the focus there.
TEST_F(CalendarWidgetTest, TappingADayReportsItAndDaysOutsideTheRangeCannotBeTapped) {
  clock.set(DateTime::local(2020, 1, 2, 8, 0));
  make(local(2020, 1, 2));  // week 29 Dec 2019 .. 4 Jan 2020
  tap(QDate(2020, 1, 3));
  tap(QDate(2019, 12, 30));
  EXPECT_EQ(picked, QList<QDate>{QDate(2020, 1, 3)});
  EXPECT_EQ(widget->grid()->digitColor(QDate(2019, 12, 30)), QColor(0xBF, 0xBF, 0xBF));
  swipe(-1);  // no page before the first one
  EXPECT_EQ(widget->focusedDay(), QDate(2020, 1, 3));
}

// Each case builds a fresh widget. Menu entries are compared by their action data. The theme entry
// reads "Dark mode" because the platform theme is light, and the fourth entry reads "Month view"
// because the widget starts in week view.
TEST_F(CalendarWidgetTest, NarrowWindowShowsSearchAndAMenu) {
  struct Case {
    SpaceTier tier;
    int width;
    QList<HA> shown;
    QStringList menu;
  };
  const Case cases[] = {
      {SpaceTier::comfortable, 399, {HA::search, HA::menu}, {"refresh", "settings", "theme"}},
      {SpaceTier::spacious, 399, {HA::search, HA::menu}, {"refresh", "settings", "theme", "calendarToggle"}},
      {SpaceTier::compact, 399, {HA::search, HA::refresh}, {}},
      {SpaceTier::spacious, 400, {HA::search, HA::refresh, HA::settings, HA::theme, HA::viewToggle}, {}},
  };
  for (const Case& c : cases) {
    make(local(2025, 3, 12), c.tier, c.width);
    for (HA a : {HA::search, HA::refresh, HA::settings, HA::theme, HA::viewToggle, HA::menu}) {
      // Every button is checked, so the buttons a case expects hidden are proven hidden too.
      EXPECT_EQ(widget->actionButton(a)->isVisible(), c.shown.contains(a)) << c.width << " " << static_cast<int>(a);
    }
    if (c.menu.isEmpty()) continue;
    QMenu menu;
    widget->populateMenu(&menu);
    QStringList values;
    for (QAction* a : menu.actions()) values << a->data().toString();
    EXPECT_EQ(values, c.menu);
    EXPECT_EQ(menu.actions().at(2)->text(), QStringLiteral("Dark mode"));
    if (c.menu.size() == 4) {
      EXPECT_EQ(menu.actions().at(3)->text(), QStringLiteral("Month view"));
    }
  }
}

// FreshState is opened because the options page reads its switches from the store.
TEST_F(CalendarWidgetTest, HeaderActionsCallOutAndSettingsIsPushed) {
  ASSERT_TRUE(FreshState::open(dataDir.path()));  // the settings page reads its switches from the store
  int searches = 0, refreshes = 0;
  fields.onSearch = [&] { ++searches; };
  fields.onRefresh = [&] { ++refreshes; };
  Navigator nav;
  make(local(2025, 3, 12));
  // The widget is detached and released, so the fixture's TearDown no longer deletes it once it
  // becomes the navigator's root.
  widget->setParent(nullptr);
  CalendarWidget* w = widget.release();
  nav.setRoot(w);
  nav.resize(700, 300);
  nav.show();
  w->actionButton(HA::search)->click();
  w->actionButton(HA::refresh)->click();
  EXPECT_EQ(searches, 1);
  EXPECT_EQ(refreshes, 1);

  // Settings pushes an OptionsScreen one level deep instead of calling out.
  w->actionButton(HA::settings)->click();
  ASSERT_EQ(nav.depth(), 1);
  EXPECT_NE(qobject_cast<OptionsScreen*>(nav.topPage()), nullptr);

  // The theme button switches from light to dark; the notifier, the stored mode and the menu label
  // ("Light mode") all follow.
  w->actionButton(HA::theme)->click();
  EXPECT_EQ(AppShell::themeNotifier().value(), ThemeMode::dark);
  EXPECT_EQ(storedTheme, QStringLiteral("dark"));
  QMenu menu;
  w->populateMenu(&menu);
  EXPECT_EQ(menu.actions().at(2)->text(), QStringLiteral("Light mode"));

  w->actionButton(HA::viewToggle)->click();
  EXPECT_EQ(w->calendarFormat(), CalendarFormat::month);
}

}  // namespace

// test-main: widgets
#include <QTest>
#include <gtest/gtest.h>

#include "ui/home/timeline_page_indicator.h"

// Tab clicks report their index in click order. The events switch reports the opposite of the
// showEvents it was given, clicked once near each end. The tabs and the switch must not overlap.
TEST(TimelinePageIndicatorTest, TabsSelectPagesAndTheSwitchFlipsEvents) {
  TimelinePageIndicator ind;
  QList<int> pages;
  QList<bool> events;
  TimelinePageIndicator::Fields f;
  f.currentPage = 0;
  f.showEvents = true;
  f.onPageSelected = [&](int p) { pages << p; };
  f.onShowEventsChanged = [&](bool v) { events << v; };
  // setFields takes the whole struct, so f is changed and passed again to flip showEvents before
  // the second switch click.
  ind.setFields(f);
  ind.resize(500, 40);
  ind.show();

  QTest::mouseClick(&ind, Qt::LeftButton, {}, ind.tabRect(1).center().toPoint());
  QTest::mouseClick(&ind, Qt::LeftButton, {}, ind.tabRect(0).center().toPoint());
  EXPECT_EQ(pages, (QList<int>{1, 0}));

  // Anywhere on the switch, label included, asks for the opposite of what is shown.
  const QRectF sw = ind.eventsSwitchRect();
  QTest::mouseClick(&ind, Qt::LeftButton, {}, QPoint(qRound(sw.right() - 3), qRound(sw.center().y())));
  f.showEvents = false;
  ind.setFields(f);
  QTest::mouseClick(&ind, Qt::LeftButton, {}, QPoint(qRound(sw.left() + 6), qRound(sw.center().y())));
  EXPECT_EQ(events, (QList<bool>{false, true}));

  EXPECT_TRUE(ind.tabRect(0).right() < ind.tabRect(1).left());
  EXPECT_FALSE(ind.tabRect(1).intersects(sw));
}

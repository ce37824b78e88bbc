// test-main: widgets
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "core/base/clock.h"
#include "core/store/boxwell_service.h"
#include "core/store/path_service.h"
#include "support/fresh_state.h"
#include "support/manual_scheduler.h"
#include "ui/kit/app_shell.h"
#include "ui/cards/memo_card_state.h"
#include "ui/day_list/memo_list_widget.h"
#include "ui/timeline/timeline_all_day_band.h"
#include "ui/timeline/timeline_canvas.h"
#include "ui/timeline/timeline_drawer.h"
#include "ui/timeline/timeline_hover_card.h"
#include "ui/timeline/timeline_hover_preview.h"
#include "ui/timeline/timeline_preview_popup.h"
#include "ui/timeline/timeline_view_widget.h"

namespace {

// The fixture's fake clock is on this day, so a view made with the default date shows today.
const DateTime kDay = DateTime::local(2025, 3, 10);

DateTime at(int hour, int minute, int second = 0) { return DateTime::local(2025, 3, 10, hour, minute, second); }

// Stores the memo through BoxwellService. The view finds it only when it next builds from the
// store.
MemoPtr addPlain(const QString& id, const DateTime& ts, const QString& content, Memo::Extra extra = {}) {
  MemoPtr m = Memo::create(id, content, kDay, ts, ts, std::move(extra));
  BoxwellService::addMemo(m);
  return m;
}

MemoPtr addEvent(const QString& id, const DateTime& start, std::optional<DateTime> end, const QString& content,
                 std::optional<QString> location = std::nullopt) {
  MemoPtr m = Memo::create(id, content, kDay, start, start,
                           {.calendarEventId = "g-" + id, .eventEndTime = end, .eventLocation = location});
  BoxwellService::addMemo(m);
  return m;
}

// QTRY_* report to QtTest, not to GoogleTest: wait with a plain predicate instead.
bool waitFor(const std::function<bool()>& done, int ms = 2000) { return QTest::qWaitFor(done, ms); }

// sendEvent delivers the event at once. The view's hover handling has run before the test's next
// line.
void sendMove(QWidget* w, const QPointF& pos) {
  QMouseEvent e(QEvent::MouseMove, pos, w->mapToGlobal(pos), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

void sendLeave(QWidget* w) {
  QEvent e(QEvent::Leave);
  QApplication::sendEvent(w, &e);
}

// Press and release go to the same point, so the view sees a tap, not a drag.
void sendClick(QWidget* w, const QPointF& pos) {
  QMouseEvent press(QEvent::MouseButtonPress, pos, w->mapToGlobal(pos), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, pos, w->mapToGlobal(pos), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(w, &release);
}

class TimelineViewTest : public ::testing::Test {
 protected:
  // The store opens in the temporary folder. The ASSERTs end the test before any view is made if
  // the folder or the store is not ready.
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    FreshState::englishShell(true);
    ASSERT_TRUE(FreshState::open(dir.path()));
  }

  void TearDown() override {
    // The view is destroyed before FreshState::close runs.
    view.reset();
    FreshState::close();
  }

  // The view gets the fixture's ManualScheduler. Delays it schedules there fire only when the test
  // calls advance or flush. processEvents and flush let the first build and its timers run before
  // the test looks.
  TimelineViewWidget& make(const DateTime& date = kDay, bool events = true, int width = 800, int height = 600) {
    ViewEnv env;
    env.scheduler = &timers;
    view = std::make_unique<TimelineViewWidget>(nullptr, env);
    view->setFields({date, events});
    view->resize(width, height);
    view->show();
    QApplication::processEvents();
    timers.flush();
    return *view;
  }

  // Returns the first canvas item of `kind` for that memo id, or null when there is none.
  const TimelineCanvas::Item* find(TimelineCanvas::Item::Kind kind, const QString& memoId) {
    for (const TimelineCanvas::Item& item : view->canvas()->items()) {
      if (item.kind == kind && item.memo->id == memoId) return &item;
    }
    return nullptr;
  }

  QTemporaryDir dir;
  ManualScheduler timers;
  // Fixed at 14:30, which is minute 870, the value the scroll and now-line checks use.
  Clock::ScopedFake clock{at(14, 30)};
  std::unique_ptr<TimelineViewWidget> view;
};

TEST_F(TimelineViewTest, BuildsBandBlocksAndMarkersFromTheStore) {
  addEvent("allday", at(0, 0), DateTime::local(2025, 3, 11), "Holiday\nsecond line");
  addEvent("meet", at(9, 0), at(11, 0), "Meeting");
  addEvent("lunch", at(10, 0), at(12, 0), "Lunch");
  addPlain("note", at(0, 0), "Midnight note");
  TimelineViewWidget& v = make();

  ASSERT_TRUE(v.allDayBand()->isVisible());
  ASSERT_EQ(v.allDayBand()->events().size(), 1);
  const TimelineCanvas::Item* meet = find(TimelineCanvas::Item::Kind::block, "meet");
  const TimelineCanvas::Item* lunch = find(TimelineCanvas::Item::Kind::block, "lunch");
  ASSERT_TRUE(meet && lunch);
  // 540 is 09:00 at one pixel per minute.
  EXPECT_EQ(meet->rect.top(), 540);
  // Lunch overlaps the meeting, so it takes the next column, 2 px to the right of it.
  EXPECT_EQ(lunch->rect.left(), meet->rect.left() + meet->rect.width() + 2);
  ASSERT_NE(find(TimelineCanvas::Item::Kind::memo, "note"), nullptr);  // a memo at 00:00 is a marker
  // A marker row starts 6 px above its minute, so a memo at 00:00 starts at -6. The cluster test
  // shows the same 540 - 6.
  EXPECT_EQ(find(TimelineCanvas::Item::Kind::memo, "note")->rect.top(), -6);

  // The Events switch off: no band, no blocks; the marker stays.
  v.setFields({kDay, false});
  EXPECT_TRUE(v.allDayBand()->isHidden());
  // Only the midnight note's marker remains.
  EXPECT_EQ(v.canvas()->items().size(), 1);

  // Every rebuild reads the store again.
  addPlain("later", at(16, 0), "Later");
  v.rebuild();
  EXPECT_NE(find(TimelineCanvas::Item::Kind::memo, "later"), nullptr);
}

TEST_F(TimelineViewTest, FirstShowJumpsToNowAndADayChangeScrollsToMorningOrNow) {
  TimelineViewWidget& v = make(DateTime::local(2025, 3, 1));  // not today: still jumps to now
  QScrollBar* bar = v.scrollArea()->verticalScrollBar();
  const qreal viewport = v.scrollArea()->viewport()->height();
  // On first show the view scrolls to now even for another day: 870 less 30% of the viewport.
  EXPECT_EQ(bar->value(), qRound(870 - 0.3 * viewport));
  EXPECT_FALSE(v.isToday());

  v.setFields({kDay, true});  // today
  timers.flush();
  // The scroll is animated, so the test waits for the value rather than reading it at once.
  ASSERT_TRUE(waitFor([&] { return bar->value() == qRound(870 - 0.3 * viewport); })) << bar->value();
  bar->setValue(0);
  v.setFields({DateTime::local(2025, 3, 2), true});
  timers.flush();
  // Moving to a day other than today scrolls to the morning target of 480.
  ASSERT_TRUE(waitFor([&] { return bar->value() == 480; })) << bar->value();

  // A change of the Events switch alone does not scroll.
  QTest::qWait(450);  // the 400 ms run has ended
  bar->setValue(100);
  // Only the events switch changes here, and the day stays the same.
  v.setFields({DateTime::local(2025, 3, 2), false});
  timers.flush();
  QTest::qWait(450);
  EXPECT_EQ(bar->value(), 100);
}

TEST_F(TimelineViewTest, NowLineOnlyTodayAndTheClockTicksEveryMinute) {
  TimelineViewWidget& v = make(kDay);
  EXPECT_TRUE(v.isToday());
  EXPECT_TRUE(v.now().isAtSameMomentAs(at(14, 30)));
  clock.set(at(14, 31));
  // The shown time updates on a scheduler tick. At 59 999 ms it still shows 14:30, although the
  // clock already reads 14:31.
  timers.advance(59'999);
  EXPECT_TRUE(v.now().isAtSameMomentAs(at(14, 30)));
  timers.advance(1);
  EXPECT_TRUE(v.now().isAtSameMomentAs(at(14, 31)));
  clock.set(at(14, 35));
  // Each tick reads the clock afresh, so it jumps straight to 14:35.
  timers.advance(60'000);
  EXPECT_TRUE(v.now().isAtSameMomentAs(at(14, 35)));

  // The clock passes midnight: the day shown is no longer today.
  clock.set(DateTime::local(2025, 3, 11, 0, 1));
  // isToday is checked here without any timer advance.
  EXPECT_FALSE(v.isToday());
}

TEST_F(TimelineViewTest, HoverCardAfter400msWithMaskedTextOnly) {
  MemoPtr m = addPlain("s", at(9, 0), "PIN {{SECURED:0}}\nnext {{SECURED:1}}\nthird\nfourth");
  m->encryptedSegments = {"a:b", "c:d"};
  TimelineViewWidget& v = make();
  // A card elsewhere that revealed the secret must not leak it here.
  MemoCardState revealed(m);
  // The secrets are revealed on a separate card state, which the view must not read.
  revealed.revealSegments({{0, "1234"}, {1, "5678"}});

  const TimelineCanvas::Item* marker = find(TimelineCanvas::Item::Kind::memo, "s");
  ASSERT_NE(marker, nullptr);
  // The marker shows only the first line, masked.
  EXPECT_EQ(marker->text, "PIN ***");
  const QPointF inside = marker->rect.center();

  // Leaving before 400 ms shows nothing.
  sendMove(v.canvas(), inside);
  // 399 ms is one short of the delay.
  timers.advance(399);
  EXPECT_EQ(v.hoverPreview()->card(), nullptr);
  sendLeave(v.canvas());
  // Leaving cancels the pending card, so no card appears even after 409 ms in all.
  timers.advance(10);
  EXPECT_EQ(v.hoverPreview()->card(), nullptr);

  // Resting shows the card at 400 ms; moving within the marker does not restart the delay.
  sendMove(v.canvas(), inside);
  timers.advance(200);
  sendMove(v.canvas(), inside + QPointF(2, 0));
  // The 200 + 200 ms total reaches 400 only if the small move did not restart the timer.
  timers.advance(200);
  TimelineHoverCard* card = v.hoverPreview()->card();
  ASSERT_NE(card, nullptr);
  EXPECT_TRUE(card->isVisible());
  // The card holds the time, the masked first line, and lines two and three; the fourth is
  // dropped.
  EXPECT_EQ(card->texts(), QStringList({"09:00", "PIN ***", "next ***\nthird"}));
  for (const QString& t : card->texts()) {
    EXPECT_FALSE(t.contains("1234") || t.contains("5678") || t.contains("SECURED"));
  }
  // Room on the right: the card sits right of the marker.
  const QRectF target = v.canvas()->hoveredRectInWindow();
  // This matches the right-side placement: the right edge plus 8 px.
  EXPECT_EQ(card->x(), qRound(target.right() + 8));

  sendLeave(v.canvas());
  // Leaving hides the card at once, without a timer.
  EXPECT_EQ(v.hoverPreview()->card(), nullptr);
}

TEST_F(TimelineViewTest, TapOpensThePopupWithMaskedTexts) {
  addEvent("ev", at(10, 0), at(11, 30), "Review {{SECURED:0}}\nbring {{SECURED:1}}", "Room 4");
  addPlain("md", at(15, 0), "", {.mdFilePath = "md_files/notes.md"});
  TimelineViewWidget& v = make();

  const TimelineCanvas::Item* block = find(TimelineCanvas::Item::Kind::block, "ev");
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->text, "Review ***");
  sendClick(v.canvas(), block->rect.center());
  ASSERT_NE(v.previewPopup(), nullptr);
  // The popup lists the spaced time line, the location, then each content line masked.
  EXPECT_EQ(v.previewPopup()->texts(),
            QStringList({QString::fromUtf8("10:00 – 11:30"), "Room 4", "Review ***", "bring ***"}));
  v.previewPopup()->close();
  // Lets the close be handled before the next tap opens another popup.
  QApplication::processEvents();

  const TimelineCanvas::Item* md = find(TimelineCanvas::Item::Kind::memo, "md");
  ASSERT_NE(md, nullptr);
  EXPECT_EQ(md->text, "notes.md");
  sendClick(v.canvas(), md->rect.center());
  ASSERT_NE(v.previewPopup(), nullptr);
  // A markdown memo's popup shows its time and the fallback label, not the file name.
  EXPECT_EQ(v.previewPopup()->texts(), QStringList({"15:00", "Markdown memo"}));
  v.previewPopup()->close();
}

TEST_F(TimelineViewTest, ClusterOpensTheDrawerWhichFollowsTheStoreAndTheDay) {
  // a, b and c are 9 minutes apart and form one chain. `far` is hours away and stays a single
  // marker.
  addPlain("a", at(9, 0), "first");
  addPlain("b", at(9, 9), "second");
  addPlain("c", at(9, 18), "third");
  addPlain("far", at(13, 0), "alone");
  TimelineViewWidget& v = make();

  // The cluster is found under the id of the chain's first memo.
  const TimelineCanvas::Item* cluster = find(TimelineCanvas::Item::Kind::cluster, "a");
  ASSERT_NE(cluster, nullptr);
  EXPECT_EQ(cluster->text, QString::fromUtf8("· 3 memos"));
  EXPECT_EQ(cluster->rect.top(), 540 - 6);

  // A cluster has no hover card.
  sendMove(v.canvas(), cluster->rect.center());
  // Even past 400 ms, a cluster shows no hover card.
  timers.advance(500);
  EXPECT_EQ(v.hoverPreview()->card(), nullptr);

  sendClick(v.canvas(), cluster->rect.center());
  ASSERT_TRUE(v.drawerMemos().has_value());
  EXPECT_EQ(v.drawerMemos()->size(), 3);
  const MemoListWidget::Fields& list = v.drawer()->list()->fields();
  EXPECT_TRUE(list.readOnly);
  ASSERT_TRUE(list.memos.has_value());
  EXPECT_EQ(list.memos->size(), 3);
  // The drawer slides in. Progress reaches 1.0 only when the animation is done.
  ASSERT_TRUE(waitFor([&] { return v.drawerProgress() == 1.0; })) << v.drawerProgress();
  // The open panel is 75% of the view's width.
  EXPECT_EQ(v.drawer()->panel()->width(), qRound(v.width() * 0.75));

  // A memo deleted elsewhere leaves the drawer at the next rebuild.
  BoxwellService::deleteMemo("b");
  v.rebuild();
  ASSERT_TRUE(v.drawerMemos().has_value());
  EXPECT_EQ(v.drawerMemos()->size(), 2);
  EXPECT_EQ(v.drawer()->list()->fields().memos->size(), 2);

  // A scrim tap closes it; the memos go once the panel is out.
  sendClick(v.drawer(), QPointF(5, 5));
  // The memos stay while the panel slides out and are cleared only at the end.
  EXPECT_TRUE(v.drawerMemos().has_value());
  ASSERT_TRUE(waitFor([&] { return !v.drawerMemos().has_value(); }));
  EXPECT_TRUE(v.drawer()->isHidden());

  // Another day closes an open drawer at once.
  v.openDrawer({v.canvas()->items().first().memo});
  ASSERT_TRUE(v.drawerMemos().has_value());
  v.setFields({DateTime::local(2025, 3, 11), true});
  // A day change clears the memos and hides the drawer with no animation.
  EXPECT_FALSE(v.drawerMemos().has_value());
  EXPECT_TRUE(v.drawer()->isHidden());
}

TEST_F(TimelineViewTest, WholeChainGoneClosesTheDrawer) {
  addPlain("a", at(9, 0), "first");
  addPlain("b", at(9, 5), "second");
  TimelineViewWidget& v = make();
  v.openDrawer(v.canvas()->items().first().chain);
  BoxwellService::deleteMemo("a");
  BoxwellService::deleteMemo("b");
  v.rebuild();
  // Right after the rebuild, the drawer may already be gone or may still hold an empty list. Both
  // are accepted before the wait below.
  if (v.drawerMemos()) {
    EXPECT_TRUE(v.drawerMemos()->isEmpty());
  }
  // An absent list counts as empty.
  EXPECT_TRUE(v.drawer()->list()->fields().memos.value_or(QList<MemoPtr>{}).isEmpty());
  ASSERT_TRUE(waitFor([&] { return !v.drawerMemos().has_value(); }));
}

TEST_F(TimelineViewTest, NarrowPageHasNoNegativeSizes) {
  addEvent("e1", at(9, 0), at(10, 0), "One");
  // Two identical events share the width as two columns on a 40 px page. This is the narrowest
  // layout for blocks.
  addEvent("e2", at(9, 0), at(10, 0), "Two");
  addPlain("m", at(12, 0), "A memo with a long first line that will not fit");
  TimelineViewWidget& v = make(kDay, true, 40, 300);
  for (const TimelineCanvas::Item& item : v.canvas()->items()) {
    EXPECT_GE(item.rect.width(), 0);
    EXPECT_GE(item.summaryWidth, 0);
  }
  QImage img(v.size(), QImage::Format_ARGB32);
  v.render(&img);  // painting a narrow page must not trip over negative rectangles
}

}  // namespace

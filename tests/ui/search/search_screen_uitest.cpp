// test-main: widgets
#include "ui/search/search_screen.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "core/store/boxwell_service.h"
#include "core/store/secure_store.h"
#include "support/fresh_state.h"
#include "support/manual_scheduler.h"
#include "ui/kit/app_shell.h"
#include "ui/kit/navigator.h"

namespace {

// Each test gets its own store in a temporary folder, seeded with three memos. "a" and "b" both
// contain coffee in different letter case, and "b" also spans a line break. "c" holds only tea.
// The day numbers 3, 9 and 5 set the order in which results come back.
class SearchScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    FreshState::englishShell(false);
    ASSERT_TRUE(FreshState::open(dir.path()));
    add(QStringLiteral("a"), QStringLiteral("coffee with Ann"), 3);
    add(QStringLiteral("b"), QStringLiteral("COFFEE beans\nto buy"), 9);
    add(QStringLiteral("c"), QStringLiteral("tea"), 5);
  }
  void TearDown() override {
    // The Navigator is dropped while the store is still open, before FreshState::close runs.
    nav.reset();
    FreshState::close();
  }

  void add(const QString& id, const QString& content, int day) {
    const DateTime d = DateTime::local(2025, 4, day);
    BoxwellService::addMemo(Memo::create(id, content, d, d.addSeconds(3600), d));
  }

  // Builds a new Navigator on each call, so a second call in one test replaces the first. The
  // ManualScheduler handed to the page means its delayed searches fire only when the test calls
  // advance or flush. The pop callback marks popped and stores whatever resultOf decodes, which
  // stays empty when the page closes without a memo.
  SearchScreen* open(std::optional<QString> initial = {}) {
    nav = std::make_unique<Navigator>();
    nav->setRoot(new QWidget());
    auto* page = new SearchScreen(std::move(initial), nullptr, &timers);
    nav->push(page, [this](const QVariant& r) {
      popped = true;
      result = SearchScreen::resultOf(r);
    });
    nav->resize(500, 700);
    nav->show();
    return page;
  }

  static QStringList ids(const QList<MemoPtr>& memos) {
    QStringList out;
    for (const MemoPtr& m : memos) out << m->id;
    return out;
  }

  // Returns the object name of the page shown in the screen's stacked widget, such as "hint" or
  // "noResults".
  static QString shownPage(SearchScreen* s) { return s->findChild<QStackedWidget*>()->currentWidget()->objectName(); }

  QTemporaryDir dir;
  ManualScheduler timers;
  std::unique_ptr<Navigator> nav;
  bool popped = false;
  std::optional<SearchScreen::Result> result;
};

// The delay is 300 ms from the last keystroke. "fee" arrives at 299 ms and restarts it, so at 598
// ms nothing has run yet, and one more millisecond fires a single search for the whole text. Both
// coffee memos match despite their case, and the 1000 ms after show no repeat.
TEST_F(SearchScreenTest, AKeystrokeBurstRunsOneSearchForTheLastText) {
  SearchScreen* s = open();
  QSignalSpy spy(s, &SearchScreen::searched);
  QTest::keyClicks(s->queryField(), QStringLiteral("cof"));
  timers.advance(299);
  EXPECT_EQ(spy.count(), 0);
  QTest::keyClicks(s->queryField(), QStringLiteral("fee"));
  timers.advance(299);
  EXPECT_EQ(spy.count(), 0);
  timers.advance(1);
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy.at(0).at(0).toString(), QStringLiteral("coffee"));
  EXPECT_EQ(ids(s->results()), (QStringList{"b", "a"}));  // the later day first
  EXPECT_EQ(s->findChild<QLabel*>(QStringLiteral("resultCount"))->text(), QStringLiteral("2 results"));
  timers.advance(1000);
  EXPECT_EQ(spy.count(), 1);
}

TEST_F(SearchScreenTest, BlankAndMissingQueries) {
  SearchScreen* s = open();
  // A query of only spaces counts as blank, so the hint page stays.
  QTest::keyClicks(s->queryField(), QStringLiteral("   "));
  timers.advance(300);
  EXPECT_EQ(shownPage(s), QStringLiteral("hint"));
  EXPECT_TRUE(s->results().isEmpty());
  // The new keys are appended, so the field reads "   zzz" while query() reports the trimmed
  // "zzz", which matches no memo.
  QTest::keyClicks(s->queryField(), QStringLiteral("zzz"));
  timers.advance(300);
  EXPECT_EQ(s->query(), QStringLiteral("zzz"));
  EXPECT_EQ(shownPage(s), QStringLiteral("noResults"));
}

TEST_F(SearchScreenTest, InitialQueryRunsAtTheFirstFrameAndClearEmptiesAtOnce) {
  // The field shows the initial text untrimmed, yet after flush it finds only "c", so the search
  // trims the text.
  SearchScreen* s = open(QStringLiteral("  tea "));
  EXPECT_EQ(s->queryField()->text(), QStringLiteral("  tea "));
  timers.flush();
  EXPECT_EQ(ids(s->results()), QStringList{"c"});

  // A pending search must not bring the rows back after the field was cleared.
  QTest::keyClicks(s->queryField(), QStringLiteral("x"));
  auto* clear = s->findChild<QToolButton*>(QStringLiteral("clear"));
  ASSERT_TRUE(clear->isVisible());
  // Clearing empties the rows and shows the hint at once. The later advance proves the search
  // queued by "x" was cancelled rather than run.
  clear->click();
  EXPECT_TRUE(s->queryField()->text().isEmpty());
  EXPECT_TRUE(s->results().isEmpty());
  EXPECT_EQ(shownPage(s), QStringLiteral("hint"));
  timers.advance(300);
  EXPECT_TRUE(s->results().isEmpty());
}

TEST_F(SearchScreenTest, ATapEndsThePageWithTheMemoAndBackEndsItWithNothing) {
  SearchScreen* s = open(QStringLiteral("coffee"));
  timers.flush();
  QListView* list = s->resultList();
  // Lets the list lay out, so the first row's visualRect is valid before the click.
  QApplication::processEvents();
  const QRect first = list->visualRect(list->model()->index(0, 0));
  ASSERT_TRUE(first.isValid());
  // The first row is "b", the later of the two coffee memos, so the result carries its id and its
  // date.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, first.center());
  ASSERT_TRUE(popped);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->memoId, QStringLiteral("b"));
  EXPECT_EQ(result->date, DateTime::local(2025, 4, 9));

  popped = false;
  // Opening again destroys the first Navigator; typing "tea" leaves a search pending when back is
  // pressed.
  s = open();
  QTest::keyClicks(s->queryField(), QStringLiteral("tea"));
  s->findChild<QToolButton*>(QStringLiteral("back"))->click();
  EXPECT_TRUE(popped);
  EXPECT_FALSE(result.has_value());
  timers.advance(300);  // the page is gone; its pending search is dropped
}

// The page is opened over a shown window, as the date strip's search button does: typing at once
// goes into the field, and Escape closes the page with nothing.
TEST_F(SearchScreenTest, TypingGoesIntoTheFieldAtOnceAndEscapeCloses) {
  // The root takes strong focus and holds it in an active window before the push. This shows that
  // the page pulls focus to its field rather than finding it already there.
  nav = std::make_unique<Navigator>();
  auto* root = new QWidget();
  root->setFocusPolicy(Qt::StrongFocus);
  nav->setRoot(root);
  nav->resize(500, 700);
  nav->show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(nav.get()));
  root->setFocus();
  auto* page = new SearchScreen({}, nullptr, &timers);
  nav->push(page, [this](const QVariant& r) {
    popped = true;
    result = SearchScreen::resultOf(r);
  });
  // Focus may move only after the push returns, so the test waits for it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == page->queryField(); }, 2000));
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("tea"));
  EXPECT_EQ(page->queryField()->text(), QStringLiteral("tea"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  EXPECT_TRUE(popped);
  EXPECT_FALSE(result.has_value());
  // Depth 0 means only the root is left.
  EXPECT_EQ(nav->depth(), 0);
}

}  // namespace

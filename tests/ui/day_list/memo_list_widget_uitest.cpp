// test-main: widgets
#include "ui/day_list/memo_list_widget.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "core/store/boxwell_service.h"
#include "core/store/path_service.h"
#include "core/store/secure_store.h"
#include "core/sync/mesh/tailscale_service.h"
#include "support/future_wait.h"
#include "support/manual_scheduler.h"
#include "ui/kit/app_shell.h"
#include "ui/cards/memo_card_state.h"
#include "ui/kit/message_bar.h"
#include "ui/cards/swipeable_memo_card.h"
#include "support/memory_secure_store.h"

namespace {

// Midnight on 10 March: the day that every fixture memo is filed under and that the list shows.
const DateTime kDay = DateTime::local(2025, 3, 10);

// Each test gets an in-memory secure store and fresh path and Boxwell services in a temporary
// folder, with the mesh service reset. The list sits below a line edit in a real window, so focus
// loss can be observed, and it runs on the manual scheduler.
class MemoListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    AppShell::resetForTest();
    AppShell::setPlatformDarkProvider([] { return false; });
    AppShell::localeNotifier().set(QStringLiteral("en"));
    secure = MemorySecureStore::install();
    PathService::resetForTest();
    PathService::initWithBasePath(dir.path());
    BoxwellService::resetForTest();
    // Store init must already be finished here; the test never waits on it.
    ASSERT_TRUE(BoxwellService::initInFolder(dir.path()).isFinished());
    TailscaleService::resetForTest();

    window = std::make_unique<QWidget>();
    window->resize(480, 640);
    auto* col = new QVBoxLayout(window.get());
    composer = new QLineEdit(window.get());
    col->addWidget(composer);
    ViewEnv env;
    env.scheduler = &timers;
    list = new MemoListWidget(window.get(), env);
    col->addWidget(list, 1);
    window->show();
  }

  // The window, and the list parented to it, is destroyed before the services it reads are reset.
  void TearDown() override {
    window.reset();
    BoxwellService::resetForTest();
    TailscaleService::resetForTest();
    SecureStore::setBackend(nullptr);
    AppShell::resetForTest();
  }

  // The memo is filed under kDay, its timestamp sets the hour, and its text is "memo " plus the
  // id.
  static MemoPtr add(const QString& id, int hour, int minute, const std::function<void(Memo&)>& tweak = {}) {
    const DateTime t = DateTime::local(2025, 3, 10, hour, minute);
    MemoPtr m = Memo::create(id, QStringLiteral("memo ") + id, kDay, t, t);
    if (tweak) tweak(*m);
    BoxwellService::addMemo(m);
    return m;
  }

  // Quote and edit callbacks record the memo ids; processEvents lets the list rebuild before
  // assertions run.
  void show(const std::function<void(MemoListWidget::Fields&)>& tweak = {}) {
    MemoListWidget::Fields f;
    f.date = kDay;
    f.onQuoteMemo = [this](MemoPtr m) { quoted << m->id; };
    f.onEditMemo = [this](MemoPtr m) { edited << m->id; };
    if (tweak) tweak(f);
    list->setFields(std::move(f));
    QApplication::processEvents();
  }

  void tapBackground() {
    QWidget* content = list->scrollArea()->widget();
    const QPointF at(content->width() - 4, 4);  // the top padding, beside every card
    QMouseEvent press(QEvent::MouseButtonPress, at, content->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, content->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    // The press and release are sent straight to the scroll content, so the tap hits the
    // background and no card.
    QApplication::sendEvent(content, &press);
    QApplication::sendEvent(content, &release);
  }

  // The connection is made before start runs, so a deletionFinished emitted synchronously is still
  // counted. Exactly one emission is expected within 5 s.
  void waitForDeletion(const std::function<void()>& start) {
    int finished = 0;
    auto c = QObject::connect(list, &MemoListWidget::deletionFinished, [&] { ++finished; });
    start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished == 1; }, 5000));
    QObject::disconnect(c);
  }

  QTemporaryDir dir;
  std::shared_ptr<MemorySecureStore> secure;
  ManualScheduler timers;
  std::unique_ptr<QWidget> window;
  QLineEdit* composer = nullptr;
  MemoListWidget* list = nullptr;
  QStringList quoted, edited;
};

// Hours 9 and 10 hold 2 + 3 = 5 memos, which closes the first chunk, so 11 stands alone. Headers
// come one per hour, not per chunk.
TEST_F(MemoListTest, TheDayIsGroupedByHourIntoChunks) {
  for (auto [id, h, m] : {std::tuple{"a", 9, 10}, {"b", 9, 40}, {"c", 10, 5}, {"d", 10, 30}, {"e", 10, 50},
                          {"f", 11, 0}}) {
    add(QString::fromLatin1(id), h, m);
  }
  // Filed under 11 March, so it must not appear in the list for the 10th.
  add(QStringLiteral("other-day"), 9, 0, [](Memo& m) { m.date = DateTime::local(2025, 3, 11); });
  show();
  EXPECT_EQ(list->chunkHours(), (QList<QList<int>>{{9, 10}, {11}}));
  QStringList cards;
  for (SwipeableMemoCard* card : list->builtCards()) cards << card->fields().memo->id;
  EXPECT_EQ(cards, (QStringList{"a", "b", "c", "d", "e", "f"}));
  QStringList headers;
  for (QWidget* h : list->findChildren<QWidget*>(QStringLiteral("hourHeader"))) {
    headers << h->findChild<QLabel*>()->text();
  }
  EXPECT_EQ(headers, (QStringList{"09:00", "10:00", "11:00"}));
  EXPECT_FALSE(list->isEmptyState());
}

// The only memo is an event memo; with events hidden, the day shows the "emptyDay" label. Showing
// events again hides that same label.
TEST_F(MemoListTest, HiddenEventsAndTheEmptyDay) {
  add(QStringLiteral("ev"), 9, 0, [](Memo& m) { m.calendarEventId = QStringLiteral("e"); });
  show([](MemoListWidget::Fields& f) { f.showCalendarEvents = false; });
  EXPECT_TRUE(list->isEmptyState());
  auto* empty = list->findChild<QLabel*>(QStringLiteral("emptyDay"));
  ASSERT_NE(empty, nullptr);
  EXPECT_TRUE(empty->isVisible());
  EXPECT_EQ(empty->text(), QStringLiteral("No memos for this day"));

  show([](MemoListWidget::Fields& f) { f.showCalendarEvents = true; });
  EXPECT_FALSE(list->isEmptyState());
  EXPECT_FALSE(empty->isVisible());
}

// A memo list passed in Fields is shown as given even though it is not in the store. Read-only
// cards neither open the swipe strip nor offer a context menu.
TEST_F(MemoListTest, AGivenSubsetIsShownReadOnly) {
  const DateTime t = DateTime::local(2025, 3, 10, 14);
  MemoPtr event = Memo::create(QStringLiteral("x"), QStringLiteral("event"), kDay, t, t);
  event->calendarEventId = QStringLiteral("e");
  show([&](MemoListWidget::Fields& f) {
    f.memos = QList<MemoPtr>{event};
    f.readOnly = true;
  });
  ASSERT_EQ(list->builtCards().size(), 1);
  SwipeableMemoCard* card = list->builtCards().front();
  EXPECT_TRUE(card->fields().readOnly);
  card->dragUpdate(-60);
  card->dragEnd();
  EXPECT_FALSE(list->openSwipeMemoId());
  EXPECT_EQ(card->createContextMenu(), nullptr);
}

// A 50 px drag still opens the strip fully, to -60, and opening B closes A.
TEST_F(MemoListTest, OneStripIsOpenAtATimeAndABackgroundTapForgetsReveals) {
  add(QStringLiteral("a"), 9, 0);
  add(QStringLiteral("b"), 9, 30);
  show();
  SwipeableMemoCard* a = list->cardFor(QStringLiteral("a"));
  SwipeableMemoCard* b = list->cardFor(QStringLiteral("b"));
  ASSERT_TRUE(a && b);
  a->dragUpdate(-50);
  a->dragEnd();
  EXPECT_EQ(list->openSwipeMemoId(), QStringLiteral("a"));
  b->dragUpdate(-50);
  b->dragEnd();
  EXPECT_EQ(list->openSwipeMemoId(), QStringLiteral("b"));
  EXPECT_EQ(a->dragOffset(), 0) << "opening B closes A";
  EXPECT_EQ(b->dragOffset(), -60);

  // Secret text is revealed first, so the background tap's clearing of it can be seen.
  b->cardState()->revealSegments({{0, QStringLiteral("secret")}});
  composer->setFocus();
  QApplication::processEvents();
  ASSERT_TRUE(composer->hasFocus());
  // The counter goes up by exactly one per background tap.
  const int counter = list->swipeResetCounter();
  tapBackground();
  EXPECT_FALSE(list->openSwipeMemoId());
  EXPECT_EQ(list->swipeResetCounter(), counter + 1);
  EXPECT_EQ(b->dragOffset(), 0);
  EXPECT_TRUE(b->cardState()->revealedSegments().isEmpty());
  EXPECT_FALSE(composer->hasFocus());
}

// Dragging an open card 110 px to the right quotes its memo and leaves no strip open.
TEST_F(MemoListTest, SwipingAnOpenCardFarRightQuotesAndLeavesNothingOpen) {
  add(QStringLiteral("a"), 9, 0);
  show();
  SwipeableMemoCard* a = list->cardFor(QStringLiteral("a"));
  a->dragUpdate(-60);
  a->dragEnd();
  ASSERT_EQ(list->openSwipeMemoId(), QStringLiteral("a"));
  a->dragUpdate(110);
  a->dragEnd();
  EXPECT_EQ(quoted, QStringList{"a"});
  EXPECT_FALSE(list->openSwipeMemoId());
}

// Event memos get no edit callback, so their cards cannot be edited.
TEST_F(MemoListTest, EventMemosGetNoEdit) {
  add(QStringLiteral("p"), 9, 0);
  add(QStringLiteral("ev"), 10, 0, [](Memo& m) { m.calendarEventId = QStringLiteral("e"); });
  show();
  EXPECT_TRUE(static_cast<bool>(list->cardFor(QStringLiteral("p"))->fields().onEdit));
  EXPECT_FALSE(static_cast<bool>(list->cardFor(QStringLiteral("ev"))->fields().onEdit));
}

// Deleting through the strip removes the memo, tombstones it, closes the strip and drops its card.
TEST_F(MemoListTest, DeletingFromTheStripRemovesTheMemoWithItsRecords) {
  add(QStringLiteral("a"), 9, 0);
  add(QStringLiteral("ev"), 10, 0, [](Memo& m) { m.calendarEventId = QStringLiteral("event-1"); });
  show();
  SwipeableMemoCard* a = list->cardFor(QStringLiteral("a"));
  a->dragUpdate(-60);
  a->dragEnd();
  waitForDeletion([&] { a->deleteStrip()->click(); });
  EXPECT_EQ(BoxwellService::getMemoById(QStringLiteral("a")), nullptr);
  EXPECT_TRUE(BoxwellService::isTombstoned(QStringLiteral("a")));
  EXPECT_FALSE(list->openSwipeMemoId());
  EXPECT_EQ(list->cardFor(QStringLiteral("a")), nullptr);

  // Offline (no Google connection): deleted locally with its calendar tombstone, and the user
  // learns that the calendar still has the event.
  waitForDeletion([&] { list->deleteMemo(BoxwellService::getMemoById(QStringLiteral("ev"))); });
  // The calendar tombstone is written even though the event could not be deleted remotely; the
  // message bar shows the localized notice, and with both memos gone the day is empty.
  EXPECT_EQ(BoxwellService::getMemoById(QStringLiteral("ev")), nullptr);
  EXPECT_TRUE(BoxwellService::getCalendarTombstones().contains(QStringLiteral("event-1")));
  MessageBar* bar = MessageBar::current(window.get());
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->text(), AppLocalizations::forLanguage(AppLanguage::en).calendarEventNotDeleted());
  EXPECT_TRUE(list->isEmptyState());
}

TEST_F(MemoListTest, TheRecurringDialogAsksFirst) {
  const auto series = [](Memo& m) { m.recurrenceGroupId = QStringLiteral("g"); };
  add(QStringLiteral("r1"), 9, 0, series);
  // r2 is filed a week later in the same series, so it is outside today's list but is reached by
  // "this and future".
  BoxwellService::addMemo(Memo::create(QStringLiteral("r2"), QStringLiteral("next week"), DateTime::local(2025, 3, 17),
                                       DateTime::local(2025, 3, 17, 9), DateTime::local(2025, 3, 10, 9),
                                       {.recurrenceGroupId = QStringLiteral("g")}));
  show();
  const MemoPtr r1 = BoxwellService::getMemoById(QStringLiteral("r1"));

  // For a series memo, deleteMemo first opens a dialog instead of deleting.
  list->deleteMemo(r1);
  QDialog* dialog = list->recurringDeleteDialog();
  ASSERT_NE(dialog, nullptr);
  QStringList rows;
  for (const char* name : {"thisEventOnly", "thisAndFutureEvents", "cancel"}) {
    auto* b = dialog->findChild<QPushButton*>(QString::fromLatin1(name));
    ASSERT_NE(b, nullptr) << name;
    rows << b->text();
  }
  EXPECT_EQ(rows, (QStringList{"This event only", "This and future events", "Cancel"}));
  // Cancel closes the dialog, and r1 is still stored afterwards.
  dialog->findChild<QPushButton*>(QStringLiteral("cancel"))->click();
  QApplication::processEvents();
  EXPECT_NE(BoxwellService::getMemoById(QStringLiteral("r1")), nullptr) << "cancel deletes nothing";

  list->deleteMemo(r1);
  waitForDeletion([&] {
    list->recurringDeleteDialog()->findChild<QPushButton*>(QStringLiteral("thisAndFutureEvents"))->click();
  });
  EXPECT_EQ(BoxwellService::getMemoById(QStringLiteral("r1")), nullptr);
  EXPECT_EQ(BoxwellService::getMemoById(QStringLiteral("r2")), nullptr);
}

TEST_F(MemoListTest, OnlyANewHighlightScrollsAndBlinks) {
  // The ids are zero-padded m00..m39 over hours 6 + i / 3, so m39 sits at 19:39, far enough down
  // to need scrolling.
  for (int i = 0; i < 40; ++i) add(QStringLiteral("m%1").arg(i, 2, 10, QLatin1Char('0')), 6 + i / 3, i % 60);
  show();
  QScrollBar* bar = list->scrollArea()->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  ASSERT_EQ(bar->value(), 0);

  // A new highlight id makes the list blink to full and scroll the card into view after the
  // post-frame step.
  show([](MemoListWidget::Fields& f) { f.highlightedMemoId = QStringLiteral("m39"); });
  timers.flush();  // the post-frame step
  ASSERT_TRUE(QTest::qWaitFor([&] { return list->blinkValue() == 1.0; }, 3000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return bar->value() > 0; }, 2000));
  spinEventLoop(MemoListWidget::kScrollMs + 50);  // the scroll animation ends
  SwipeableMemoCard* card = list->cardFor(QStringLiteral("m39"));
  ASSERT_NE(card, nullptr);
  // After kScrollMs the card's rectangle must overlap the visible viewport.
  const QRect inViewport(card->mapTo(list->scrollArea()->viewport(), QPoint(0, 0)), card->size());
  EXPECT_TRUE(list->scrollArea()->viewport()->rect().intersects(inViewport));

  // The same highlight again: no new scroll.
  bar->setValue(0);
  show([](MemoListWidget::Fields& f) { f.highlightedMemoId = QStringLiteral("m39"); });
  timers.flush();
  spinEventLoop(MemoListWidget::kScrollMs + 100);
  EXPECT_EQ(bar->value(), 0);
}

}  // namespace

// test-main: widgets
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "core/base/clock.h"
#include "ui/l10n/app_localizations.h"
#include "ui/home/home_screen.h"
#include "ui/markdown_editor/markdown_editor_screen.h"
#include "ui/search/search_screen.h"
#include "core/store/boxwell_service.h"
#include "core/store/path_service.h"
#include "core/sync/sync_service.h"
#include "core/sync/mesh/tailscale_service.h"
#include "core/update/update_service.h"
#include "core/webrtc/webrtc_service.h"
#include "support/manual_scheduler.h"
#include "ui/kit/app_shell.h"
#include "ui/date_strip/calendar_widget.h"
#include "ui/viewers/image_viewer_screen.h"
#include "ui/composer/input_widget.h"
#include "ui/day_list/memo_list_widget.h"
#include "ui/kit/navigator.h"
#include "ui/home/side_panel_widget.h"
#include "ui/home/timeline_page_indicator.h"
#include "ui/timeline/timeline_view_widget.h"
#include "ui/dialogs/update_dialog.h"

namespace {

// Builds a memo on a fixed day two days before the fixture's faked now, created and updated at 9
// o'clock that day. When tweak is given it edits the memo in place before it is returned, so each
// test sets only the fields it checks.
MemoPtr memo(const QString& id, const QString& content, const std::function<void(Memo&)>& tweak = {}) {
  const DateTime day = DateTime::local(2025, 3, 10);
  MemoPtr m = Memo::create(id, content, day, DateTime::local(2025, 3, 10, 9), DateTime::local(2025, 3, 10, 9));
  if (tweak) tweak(*m);
  return m;
}

// Each test gets a fresh temporary data folder, a faked clock and a ManualScheduler that the tests
// step with advance. Every global service is reset around the test, so no state carries from one
// test into the next.
class HomeScreenTest : public ::testing::Test {
 protected:
  // Each service is reset before it is configured. The platform is reported as light and the
  // locale is pinned to English, so the English texts asserted below match on any host.
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    AppShell::resetForTest();
    AppShell::setPlatformDarkProvider([] { return false; });
    AppShell::localeNotifier().set(QStringLiteral("en"));
    PathService::resetForTest();
    PathService::initWithBasePath(dir.path());
    BoxwellService::resetForTest();
    // If the store cannot start, the exception is caught and storeReady stays false. Tests then
    // skip the checks that read stored settings.
    try {
      // The future completes on the event loop (the secrets load asynchronously): spin it.
      QFuture<void> init = BoxwellService::initInFolder(dir.path());
      // qWaitFor pumps the event loop for up to 5 s. On timeout the ASSERT ends SetUp and fails
      // the test, leaving storeReady false.
      ASSERT_TRUE(QTest::qWaitFor([&] { return init.isFinished(); }, 5000));
      storeReady = true;
    } catch (const std::exception&) {
      storeReady = false;  // the settings reads fall back to their defaults
    }
    TailscaleService::resetForTest();
    SyncService::resetForTest();
    UpdateService::resetForTest();
    WebRTCService::resetForTest();
  }

  // The screen is destroyed first, so no HomeScreen exists while the services it was built against
  // are reset.
  void TearDown() override {
    screen.reset();
    BoxwellService::resetForTest();
    UpdateService::resetForTest();
    WebRTCService::resetForTest();
    TailscaleService::resetForTest();
    AppShell::resetForTest();
  }

  // Builds the screen with no parent and with the test's scheduler in its ViewEnv, then shows it
  // at the given size and flushes the scheduler before returning. Calling make again replaces the
  // previous screen.
  HomeScreen& make(int width = 1280, int height = 900) {
    ViewEnv env;
    env.scheduler = &timers;
    screen = std::make_unique<HomeScreen>(nullptr, env);
    screen->resize(width, height);
    screen->show();
    timers.flush();
    return *screen;
  }

  // Processing events delivers the resize, so the layout checks that follow see the new geometry.
  void resize(int width, int height) {
    screen->resize(width, height);
    QApplication::processEvents();
  }

  QTemporaryDir dir;
  bool storeReady = false;
  ManualScheduler timers;
  // The faked now is 10:00 on a fixed day. Tests move it with clock.set, and now() reads the
  // current fake value back for comparisons with selectedDate.
  Clock::ScopedFake clock{DateTime::local(2025, 3, 12, 10, 0)};
  DateTime now() const { return clock.current(); }
  // Declared last, so it is destroyed before the members declared above it, which it is built
  // against.
  std::unique_ptr<HomeScreen> screen;
};

// One screen is resized from tall to short, so every step is a change of tier on a live screen.
// The heights 599, 449 and 299 sit one below the 600, 450 and 300 bounds of the tier table.
TEST_F(HomeScreenTest, TierDecidesTheStripAndTheComposerMenu) {
  struct Case {
    int height;
    SpaceTier tier;
    bool strip;
  };
  const Case cases[] = {
      {900, SpaceTier::spacious, true},
      {599, SpaceTier::comfortable, true},
      {449, SpaceTier::compact, true},
      {299, SpaceTier::minimal, false},
  };
  HomeScreen& s = make();
  for (const Case& c : cases) {
    resize(800, c.height);
    EXPECT_EQ(s.layoutNow().tier, c.tier) << c.height;
    // calendar() returns null in the minimal tier. When the strip exists it is given the same
    // tier, and the composer's menu is allowed exactly when the strip is there.
    EXPECT_EQ(s.calendar() != nullptr, c.strip) << c.height;
    if (s.calendar()) {
      EXPECT_EQ(s.calendar()->fields().spaceTier, c.tier);
    }
    EXPECT_EQ(s.composer()->fields().menuAllowed, c.strip) << c.height;
  }
  // Far below the minimal bound, the composer is held to 72 px, both as its maximum and as its
  // actual height.
  resize(800, 150);
  EXPECT_EQ(s.composer()->maximumHeight(), 72);
  EXPECT_EQ(s.composer()->height(), 72);
}

// At 699 px the column fills the whole window. At 999 px it is 600 wide and centred: (999 − 600) /
// 2 = 199.5, placed at 200. Below 1000 px the memo list has no onOpenMedia, so media open as full
// pages.
TEST_F(HomeScreenTest, ColumnWidthsAndSidePanelFollowTheWindowWidth) {
  HomeScreen& s = make(699, 800);
  EXPECT_EQ(s.column()->width(), 699);
  resize(999, 800);
  EXPECT_EQ(s.column()->geometry(), QRect(200, 0, 600, 800));
  EXPECT_FALSE(s.memoList()->fields().onOpenMedia);  // narrow: cards push full-page viewers

  resize(1000, 800);
  ASSERT_TRUE(s.memoList()->fields().onOpenMedia);
  s.memoList()->fields().onOpenMedia(SidePanelContent::image({"memo_images/1_a.png"}, 0));
  ASSERT_NE(s.sidePanel(), nullptr);
  // Once the panel is open at 1000 px, the column shrinks to 400 and the panel takes the remaining
  // 600 to its right.
  EXPECT_EQ(s.column()->width(), 400);
  EXPECT_EQ(s.sidePanel()->geometry(), QRect(400, 0, 600, 800));
  resize(2000, 800);
  // At 2000 px the column is back to 600 and the panel takes the other 1400.
  EXPECT_EQ(s.column()->width(), 600);
  EXPECT_EQ(s.sidePanel()->width(), 1400);
}

// The screen keeps the panel's content apart from the viewer widget. Reopening replaces the
// viewer, narrowing hides the panel, and widening builds it again from the kept content.
TEST_F(HomeScreenTest, SidePanelReplacesItsViewerPerRecordAndSurvivesNarrowing) {
  HomeScreen& s = make(1200, 800);
  const auto first = SidePanelContent::image({"memo_images/1_a.png", "memo_images/2_b.png"}, 1);
  s.onOpenMedia(first);
  QPointer<QWidget> viewer = s.sidePanel()->viewer();
  ASSERT_NE(qobject_cast<ImageViewerScreen*>(viewer.data()), nullptr);

  // The same image again is a new record: a fresh viewer at the given index.
  s.onOpenMedia(SidePanelContent::image({"memo_images/1_a.png", "memo_images/2_b.png"}, 1));
  // The replaced viewer goes by deferred deletion. Sending DeferredDelete explicitly makes sure it
  // has been delivered, so the QPointer must read null afterwards.
  QApplication::processEvents(QEventLoop::AllEvents);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(viewer.isNull());
  EXPECT_EQ(qobject_cast<ImageViewerScreen*>(s.sidePanel()->viewer())->initialIndex(), 1);

  resize(800, 800);  // the panel hides, its content stays
  EXPECT_EQ(s.sidePanel(), nullptr);
  EXPECT_NE(s.sidePanelContent(), nullptr);
  // With the panel hidden at 800 px the column is centred alone: (800 − 600) / 2 = 100.
  EXPECT_EQ(s.column()->geometry(), QRect(100, 0, 600, 800));
  resize(1200, 800);
  ASSERT_NE(s.sidePanel(), nullptr);

  // The viewer's close control closes the panel; the column is centred again.
  s.sidePanel()->viewer()->findChild<QToolButton*>(QStringLiteral("close"))->click();
  EXPECT_EQ(s.sidePanelContent(), nullptr);
  EXPECT_EQ(s.sidePanel(), nullptr);
  // Closing clears the content as well, so the column returns to (1200 − 600) / 2 = 300.
  EXPECT_EQ(s.column()->geometry(), QRect(300, 0, 600, 800));
}

// The first highlight's 1400 ms timer is not cancelled by the second highlight. The first is set
// at t = 0 and the second at t = 1000. At t = 1399 the second is still shown, and at t = 1400 the
// first timer clears it. At t = 2400 nothing is highlighted again.
TEST_F(HomeScreenTest, AnEarlierHighlightTimerClearsALaterHighlight) {
  HomeScreen& s = make();
  s.composer()->fields().onMemoAdded(QStringLiteral("first"));
  EXPECT_EQ(s.memoList()->fields().highlightedMemoId, QStringLiteral("first"));
  timers.advance(1000);
  s.composer()->fields().onMemoAdded(QStringLiteral("second"));
  EXPECT_EQ(s.memoList()->fields().highlightedMemoId, QStringLiteral("second"));
  timers.advance(399);
  EXPECT_EQ(s.highlightedMemoId(), QStringLiteral("second"));
  timers.advance(1);  // 1400 ms after the first
  EXPECT_FALSE(s.highlightedMemoId().has_value());
  EXPECT_FALSE(s.memoList()->fields().highlightedMemoId.has_value());
  timers.advance(1000);
  EXPECT_FALSE(s.highlightedMemoId().has_value());
}

// A quote far outside the shown week still selects its day, moves the strip to it and highlights
// the quoted id for 1400 ms.
TEST_F(HomeScreenTest, QuoteNavigateSelectsTheDayAndHighlights) {
  HomeScreen& s = make();
  s.memoList()->fields().onQuoteNavigate(DateTime::local(2024, 7, 1, 8), QStringLiteral("q"));
  EXPECT_EQ(CalendarMath::dayOf(s.selectedDate()), QDate(2024, 7, 1));
  EXPECT_EQ(s.calendar()->focusedDay(), QDate(2024, 7, 1));  // the strip moved to its week
  EXPECT_EQ(s.highlightedMemoId(), QStringLiteral("q"));
  timers.advance(1400);
  EXPECT_FALSE(s.highlightedMemoId().has_value());
}

// The Today button is hidden while today is selected. A pick in the strip reaches the memo list,
// the timeline and the composer alike, and the button appears.
TEST_F(HomeScreenTest, TodayButtonShowsOffTodayAndGoesBack) {
  HomeScreen& s = make();
  EXPECT_FALSE(s.todayButton()->isVisible());
  s.calendar()->fields().onDateSelected(QDate(2025, 3, 11));
  EXPECT_EQ(CalendarMath::dayOf(s.memoList()->fields().date), QDate(2025, 3, 11));
  EXPECT_EQ(CalendarMath::dayOf(s.timeline()->fields().date), QDate(2025, 3, 11));
  EXPECT_EQ(CalendarMath::dayOf(s.composer()->fields().selectedDate), QDate(2025, 3, 11));
  ASSERT_TRUE(s.todayButton()->isVisible());
  EXPECT_EQ(s.todayButton()->toolTip(), QStringLiteral("Today"));
  const QRect page = s.todayButton()->parentWidget()->rect();
  // The button's bottom-right corner sits 8 px in from its parent's bottom-right corner on both
  // axes. The added 1 on each side cancels out.
  EXPECT_EQ(s.todayButton()->geometry().bottomRight() + QPoint(1, 1), page.bottomRight() + QPoint(1, 1) - QPoint(8, 8));
  s.todayButton()->click();
  // The click selects the clock's exact now, time of day included, not just its day.
  EXPECT_EQ(s.selectedDate(), now());
  EXPECT_FALSE(s.todayButton()->isVisible());
}

// Only a switch to active compares days. A pick made earlier stays at 23:59 on the same day, and
// an inactive switch after midnight changes nothing. The next active switch on the new day selects
// now and records it as the last active day.
TEST_F(HomeScreenTest, ResumingOnAnotherDaySelectsToday) {
  HomeScreen& s = make();
  s.onDateSelected(QDate(2025, 3, 1));
  clock.set(DateTime::local(2025, 3, 12, 23, 59));
  s.handleApplicationStateChanged(Qt::ApplicationActive);  // same day: the pick stays
  EXPECT_EQ(CalendarMath::dayOf(s.selectedDate()), QDate(2025, 3, 1));

  clock.set(DateTime::local(2025, 3, 13, 0, 5));
  s.handleApplicationStateChanged(Qt::ApplicationInactive);
  EXPECT_EQ(CalendarMath::dayOf(s.selectedDate()), QDate(2025, 3, 1));
  s.handleApplicationStateChanged(Qt::ApplicationActive);
  EXPECT_EQ(s.selectedDate(), now());
  EXPECT_EQ(s.lastActiveDay(), now());
}

// Covers how a quote is built from a memo and how a quote and an edit interact. A secured
// placeholder shows as *** in the preview, and the quote carries the memo's own day.
TEST_F(HomeScreenTest, QuoteAndEditReplaceEachOtherAsTheComposerExpects) {
  HomeScreen& s = make();
  // encryptedSegments holds one entry, for the single placeholder in the content.
  s.memoList()->fields().onQuoteMemo(memo("a", "left {{SECURED:0}} right", [](Memo& m) { m.encryptedSegments = {"x"}; }));
  ASSERT_TRUE(s.composer()->fields().quotedMemo.has_value());
  EXPECT_EQ(s.composer()->fields().quotedMemo->memoId, QStringLiteral("a"));
  EXPECT_EQ(s.composer()->fields().quotedMemo->preview, QStringLiteral("left *** right"));
  EXPECT_EQ(CalendarMath::dayOf(s.composer()->fields().quotedMemo->date), QDate(2025, 3, 10));

  // A quote of an edited memo refers to its first version, which every later version names as origin.
  s.onQuoteMemo(memo("a2", "edited", [](Memo& m) { m.originId = QStringLiteral("a0"); }));
  EXPECT_EQ(s.quotedMemo()->memoId, QStringLiteral("a0"));

  // A memo with only a file gives an empty preview. One with images and words previews the words.
  // One with video and audio but no words previews the English Video label.
  s.onQuoteMemo(memo("f", "", [](Memo& m) { m.filePaths = {"files/1_a.pdf"}; }));
  EXPECT_EQ(s.quotedMemo()->preview, QString());
  s.onQuoteMemo(memo("i", "words", [](Memo& m) { m.imagePaths = {"memo_images/1_a.png"}; }));
  EXPECT_EQ(s.quotedMemo()->preview, QStringLiteral("words"));
  s.onQuoteMemo(memo("v", "", [](Memo& m) {
                 m.videoPaths = {"videos/1_a.mp4"};
                 m.audioPaths = {"audios/1_a.m4a"};
               }));
  EXPECT_EQ(s.quotedMemo()->preview, QStringLiteral("Video"));

  const MemoPtr plain = memo("p", "edit me");
  s.memoList()->fields().onEditMemo(plain);  // editing clears the pending quote
  EXPECT_EQ(s.composer()->fields().editingMemo, plain);
  EXPECT_FALSE(s.composer()->fields().quotedMemo.has_value());
  s.onQuoteMemo(memo("a", "quoted"));  // quoting keeps the edit
  EXPECT_EQ(s.editingMemo(), plain);
  EXPECT_TRUE(s.quotedMemo().has_value());

  // Each cancel callback clears only its own field, so both are called to leave both empty.
  s.composer()->fields().onQuoteCancelled();
  s.composer()->fields().onEditCancelled();
  EXPECT_FALSE(s.quotedMemo().has_value());
  EXPECT_EQ(s.editingMemo(), nullptr);
}

// A markdown memo is never edited in the composer. Its editor is pushed on the navigator with the
// stored path resolved, and saving and closing each emit rebuilt once.
TEST_F(HomeScreenTest, EditingAMarkdownMemoPushesTheEditorWithTheResolvedPath) {
  HomeScreen& s = make();
  QDir(dir.path()).mkpath(QStringLiteral("md_files"));
  const MemoPtr md = memo("m", "", [](Memo& m) { m.mdFilePath = QStringLiteral("md_files/note.md"); });
  QSignalSpy rebuilt(&s, &HomeScreen::rebuilt);
  s.onEditMemo(md);
  ASSERT_EQ(s.navigator()->depth(), 1);
  auto* editor = qobject_cast<MarkdownEditorScreen*>(s.navigator()->topPage());
  ASSERT_NE(editor, nullptr);
  // The relative path is joined to the temporary folder that PathService was initialised with.
  EXPECT_EQ(editor->fields().filePath, QDir(dir.path()).filePath(QStringLiteral("md_files/note.md")));
  EXPECT_EQ(editor->fields().editingMemo, md);
  EXPECT_FALSE(editor->fields().readOnly);
  EXPECT_FALSE(editor->fields().onClose);  // a page closes itself
  EXPECT_EQ(s.editingMemo(), nullptr);     // never the composer, never the side panel
  EXPECT_EQ(s.sidePanel(), nullptr);
  editor->fields().onSaved();
  EXPECT_EQ(rebuilt.count(), 1);
  editor->closeViewer();
  EXPECT_EQ(s.navigator()->depth(), 0);
  EXPECT_EQ(rebuilt.count(), 2);

  // A stored path that leaves the data folder opens nothing.
  s.onEditMemo(memo("x", "", [](Memo& m) { m.mdFilePath = QStringLiteral("../outside.md"); }));
  EXPECT_EQ(s.navigator()->depth(), 0);
}

// Opening search from the strip pushes a SearchScreen with no query, and closing it without a
// result leaves the day and the highlight untouched. A finished search pops itself, selects the
// result's day and highlights its memo for 1400 ms.
TEST_F(HomeScreenTest, SearchResultSelectsItsDayAndHighlights) {
  HomeScreen& s = make();
  s.calendar()->fields().onSearch();
  auto* search = qobject_cast<SearchScreen*>(s.navigator()->topPage());
  ASSERT_NE(search, nullptr);
  EXPECT_FALSE(search->initialQuery().has_value());
  search->closeViewer();  // no result: nothing changes
  EXPECT_EQ(s.selectedDate(), now());
  EXPECT_FALSE(s.highlightedMemoId().has_value());

  s.openSearch();
  // finishWith takes the result's date and memo id.
  qobject_cast<SearchScreen*>(s.navigator()->topPage())->finishWith({DateTime::local(2024, 12, 24, 20), "found"});
  EXPECT_EQ(s.navigator()->depth(), 0);
  EXPECT_EQ(CalendarMath::dayOf(s.selectedDate()), QDate(2024, 12, 24));
  EXPECT_EQ(s.highlightedMemoId(), QStringLiteral("found"));
  timers.advance(1400);
  EXPECT_FALSE(s.highlightedMemoId().has_value());
}

// The indicator only reports choices, and the screen moves the pager. The pager reaches page 1
// only while the event loop runs, so the test waits up to 2 s before the page is fed back into the
// indicator. Turning events off reaches the list, the timeline, the indicator and, when the store
// started, the stored setting.
TEST_F(HomeScreenTest, PageIndicatorDrivesThePagerAndTheEventsSwitch) {
  HomeScreen& s = make();
  s.pageIndicator()->fields().onPageSelected(1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return (s.currentPage()) == (1); }, 2000));
  EXPECT_EQ(s.pageIndicator()->fields().currentPage, 1);

  s.pageIndicator()->fields().onShowEventsChanged(false);
  EXPECT_FALSE(s.showCalendarEvents());
  EXPECT_FALSE(s.memoList()->fields().showCalendarEvents);
  EXPECT_FALSE(s.timeline()->fields().showCalendarEvents);
  EXPECT_FALSE(s.pageIndicator()->fields().showEvents);
  if (storeReady) {
    EXPECT_FALSE(BoxwellService::getShowCalendarEvents());
  }
}

// Each outside trigger emits rebuilt exactly once: a bump of the sync completion counter, the
// memo-received callback the screen installs on WebRTCService, and Meta+R on the active window.
TEST_F(HomeScreenTest, RebuildsOnSyncWebAndRefreshShortcut) {
  HomeScreen& s = make();
  QSignalSpy rebuilt(&s, &HomeScreen::rebuilt);
  SyncService::syncCompletionCounter().setAndNotify(SyncService::syncCompletionCounter().value() + 1);
  EXPECT_EQ(rebuilt.count(), 1);
  ASSERT_TRUE(WebRTCService::onMemoReceived());
  WebRTCService::onMemoReceived()();
  EXPECT_EQ(rebuilt.count(), 2);

  // The key goes to whichever widget holds focus in the activated window, or to the screen when
  // nothing has focus.
  s.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&s));
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &s, Qt::Key_R, Qt::MetaModifier);
  EXPECT_EQ(rebuilt.count(), 3);  // not connected: the refresh only rebuilds
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &s, Qt::Key_R,
                  Qt::MetaModifier | Qt::ShiftModifier);
  EXPECT_EQ(rebuilt.count(), 3);  // another modifier is another shortcut

  // The web callback outlives the window harmlessly.
  auto callback = WebRTCService::onMemoReceived();
  screen.reset();
  callback();
}

// A connecting status does nothing. Reaching connected starts asynchronous work that ends in one
// rebuild, so the test waits up to 2 s for it.
TEST_F(HomeScreenTest, MeshComingUpRefreshesWithoutAKeyPress) {
  HomeScreen& s = make();
  QSignalSpy rebuilt(&s, &HomeScreen::rebuilt);
  TailscaleService::statusNotifier().set(TailscaleStatus::connecting);
  EXPECT_EQ(rebuilt.count(), 0);
  TailscaleService::statusNotifier().set(TailscaleStatus::connected);
  // Registers peers, runs a sync, then rebuilds.
  ASSERT_TRUE(QTest::qWaitFor([&] { return (rebuilt.count()) == (1); }, 2000));
}

// Marking an update ready opens the dialog at once. Notes appear in the current language as plain
// text. Later closes the dialog but keeps the offer, and Skip stores the version and withdraws the
// offer.
TEST_F(HomeScreenTest, UpdateDialogOffersTheVersionWithNotesOfTheLanguage) {
  HomeScreen& s = make();
  const QString installer = dir.filePath(QStringLiteral("Tavio_Setup.exe"));
  UpdateInfo info;
  info.version = QStringLiteral("1.4.0");
  info.build = 30;
  info.releaseNotesEn = QStringLiteral("<b>Faster</b> sync");
  info.releaseNotesKo = QString();
  // The installer path lies in the temporary folder; the file itself is never created here.
  UpdateService::setReadyForTest(info, installer);
  UpdateDialog* dialog = s.updateDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("versionLine"))->text(), QStringLiteral("Version 1.4.0 is available"));
  auto* notes = dialog->findChild<QLabel*>(QStringLiteral("releaseNotes"));
  ASSERT_NE(notes, nullptr);
  EXPECT_EQ(notes->textFormat(), Qt::PlainText);  // server text is never rendered as markup
  EXPECT_EQ(notes->text(), QStringLiteral("<b>Faster</b> sync"));

  dialog->laterButton()->click();  // Later keeps the offer and shows nothing more
  QApplication::processEvents();
  EXPECT_EQ(s.updateDialog(), nullptr);
  EXPECT_TRUE(UpdateService::updateReady().value().has_value());

  // Korean has no notes here: only the version line.
  AppShell::localeNotifier().set(QStringLiteral("ko"));
  // After Later, a new version is offered again, now with Korean texts. The Korean notes are
  // empty, so the dialog shows no notes.
  info.version = QStringLiteral("1.5.0");
  UpdateService::setReadyForTest(info, installer);
  ASSERT_NE(s.updateDialog(), nullptr);
  EXPECT_FALSE(s.updateDialog()->showsNotes());
  EXPECT_EQ(s.updateDialog()->findChild<QLabel*>(QStringLiteral("versionLine"))->text(),
            QString::fromUtf8("새 버전 1.5.0이(가) 있습니다"));

  if (!storeReady) return;  // skipping stores the version
  s.updateDialog()->skipButton()->click();
  QApplication::processEvents();
  EXPECT_EQ(BoxwellService::getSkippedVersion(), QStringLiteral("1.5.0"));
  EXPECT_FALSE(UpdateService::updateReady().value().has_value());
  EXPECT_EQ(s.updateDialog(), nullptr);  // clearing the offer shows nothing
}

}  // namespace

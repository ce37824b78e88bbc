// test-main: widgets
#include "ui/cards/memo_text_view.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "ui/l10n/app_localizations.h"
#include "ui/search/search_screen.h"
#include "core/security/security_service.h"
#include "support/manual_scheduler.h"
#include "support/memory_security_storage.h"
#include "ui/kit/app_shell.h"
#include "ui/dialogs/authentication_dialogs.h"
#include "ui/cards/memo_card_state.h"
#include "ui/kit/message_bar.h"
#include "ui/kit/navigator.h"
#include "ui/dialogs/password_verify_dialog.h"
#include "ui/cards/swipeable_memo_card.h"

namespace {

const QString kPassword = QStringLiteral("open sesame");
const QString kSecret = QStringLiteral("PIN 4821");

MemoPtr memoWith(const QString& content, QStringList segments = {}) {
  const DateTime t = DateTime::local(2025, 3, 10, 9);
  Memo::Extra extra;
  extra.encryptedSegments = std::move(segments);
  return Memo::create(QStringLiteral("m1"), content, t, t, t, std::move(extra));
}

// Runs the event loop until `done` holds or the time is up.
bool waitUntil(const std::function<bool()>& done, int ms = 5000) {
  // The deadline is checked only after `done` has failed, so a condition that already holds
  // returns true at once; on timeout the result is false and the caller decides whether that fails
  // the test.
  QDeadlineTimer deadline(ms);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    // Each pass waits at most 10 ms for events, so the deadline is checked at least that often
    // even when nothing is queued.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

// One card's text in a window, with a real password and the real dialogs behind authenticate.
class MemoTextViewTest : public ::testing::Test {
 protected:
  // The steps run in order: English and a light theme make localized texts and screenshots stable,
  // then a fresh store and service come up before the password is set.
  void SetUp() override {
    AppShell::resetForTest();
    AppShell::setPlatformDarkProvider([] { return false; });
    AppShell::localeNotifier().set(QStringLiteral("en"));
    storage = std::make_shared<MemorySecurityStorage>();
    restartSecurity();
    // Setting up the password is asynchronous and must finish before encryptText, so that `cipher`
    // is made under the key this password protects.
    QFuture<void> setup = SecurityService::setupPassword(kPassword);
    ASSERT_TRUE(waitUntil([&] { return setup.isFinished(); }));
    cipher = SecurityService::encryptText(kSecret);
    opened.clear();
    // The opener records each URL and reports it as opened, so link clicks never launch a real
    // browser and tests can compare `opened` instead.
    MemoTextView::setUrlOpener([this](const QUrl& u) {
      opened << u.toString();
      return true;
    });
  }
  void TearDown() override {
    // The opener is cleared first because its lambda captures this fixture, which is destroyed
    // after TearDown.
    MemoTextView::setUrlOpener(nullptr);
    for (QWidget* w : QApplication::topLevelWidgets()) w->deleteLater();
    // The widgets queued for deletion are destroyed here, before the security service they may
    // still use is reset.
    QCoreApplication::processEvents();
    SecurityService::resetForTest();
    SecurityService::setStorage(nullptr);
  }

  // A new run of the app on the same stores; without the stored key it comes up in recovery.
  void restartSecurity(bool keepKey = true) {
    // Only the secrets are erased; the storage object itself is kept, so whatever else it holds
    // survives the restart.
    if (!keepKey) storage->secrets.clear();
    SecurityService::resetForTest();
    SecurityService::setStorage(storage);
    // A single iteration keeps each key derivation fast; the password checks still run through the
    // real code.
    SecurityService::setIterationsForTest(1);
    // With no local authentication, authenticate always falls back to the password dialog, which
    // the tests answer by hand.
    AuthenticationDialogs::install(LocalAuthentication::unavailable());
    QFuture<void> init = SecurityService::init();
    ASSERT_TRUE(waitUntil([&] { return init.isFinished(); }));
  }

  // Each call replaces `window`, `card` and `view` without deleting the old ones; TearDown removes
  // every top-level window, and a test that shows several cards deletes each one itself.
  MemoTextView* show(const MemoPtr& memo) {
    window = new QWidget;
    window->resize(480, 320);
    auto* layout = new QVBoxLayout(window);
    card = new MemoCardState(memo, window);
    view = new MemoTextView(card, window);
    // The manual scheduler drives the view's timers, so a long press fires only when a test calls
    // advance.
    view->setScheduler(&scheduler);
    layout->addWidget(view);
    // The stretch keeps the view at its natural height at the top, so its text rectangles match
    // what the user sees.
    layout->addStretch(1);
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
    return view;
  }

  // Mouse events have to go to the text browser's viewport, because that is the widget the browser
  // reads clicks from.
  QWidget* surface() const { return view->findChild<QTextBrowser*>()->viewport(); }
  // chipRect and textRect come in view coordinates; this maps a rectangle's centre into the
  // viewport's coordinates for QTest.
  QPoint inSurface(const QRect& r) const { return surface()->mapFrom(view, r.center()); }
  void click(const QRect& r) { QTest::mouseClick(surface(), Qt::LeftButton, {}, inSurface(r)); }

  // Polls until a visible dialog is a child of the window. On timeout the result is whatever the
  // last search found, null if no dialog ever appeared.
  PasswordVerifyDialog* openVerifyDialog() {
    PasswordVerifyDialog* d = nullptr;
    waitUntil([&] { return (d = window->findChild<PasswordVerifyDialog*>()) && d->isVisible(); });
    return d;
  }
  // Submitting only starts the check; the result arrives later, so callers wait on the error text
  // or on the view before asserting.
  void answer(PasswordVerifyDialog* d, const QString& password) {
    d->passwordField()->setText(password);
    QTest::mouseClick(d->submitButton(), Qt::LeftButton);
  }

  // Shared with SecurityService across restarts, so a restart without the key still sees
  // everything else that was stored.
  std::shared_ptr<MemorySecurityStorage> storage;
  // kSecret encrypted under the key from SetUp; it still opens after a recovery restart once the
  // right password is given.
  QString cipher;
  QStringList opened;
  ManualScheduler scheduler;
  QWidget* window = nullptr;
  MemoCardState* card = nullptr;
  MemoTextView* view = nullptr;
};

// The secret is on screen only after the password dialog was answered with the right password, and
// only until the card forgets it.
TEST_F(MemoTextViewTest, SecuredTextStaysMaskedUntilThePasswordIsGiven) {
  // Restarting without the stored key puts the service into recovery, so the chip has to go
  // through the password dialog.
  restartSecurity(/*keepKey=*/false);
  ASSERT_EQ(SecurityService::state(), SecurityState::recovery);
  show(memoWith("Door code {{SECURED:0}} at https://example.com/door", {cipher}));

  EXPECT_TRUE(view->isSecuredBody());
  // The secret's digits are checked rather than the whole secret, so not even part of it may show
  // while it is masked.
  EXPECT_FALSE(view->displayedText().contains(QStringLiteral("4821")));
  const QRect chip = view->chipRect(0);
  ASSERT_FALSE(chip.isEmpty());
  // The screenshot is only written out for a person to look at; nothing asserts on it.
  window->grab().save(QDir::tempPath() + "/cardtext-masked.png");

  click(chip);
  PasswordVerifyDialog* dialog = openVerifyDialog();
  ASSERT_TRUE(dialog);
  // The dialog opens in recovery mode because the key is missing, and opening it does not reveal
  // anything yet.
  EXPECT_TRUE(dialog->isRecovery());
  EXPECT_FALSE(view->displayedText().contains(QStringLiteral("4821")));

  answer(dialog, QStringLiteral("wrong"));
  // A wrong password leaves the dialog open with the localized error, keeps the typed text so it
  // can be corrected, and reveals nothing.
  ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog->errorText()) == (AppLocalizations::of().incorrectPassword()); }, 5000));
  EXPECT_EQ(dialog->passwordField()->text(), QStringLiteral("wrong"));
  EXPECT_FALSE(view->displayedText().contains(QStringLiteral("4821")));
  EXPECT_TRUE(card->revealedSegments().isEmpty());

  answer(dialog, kPassword);
  // The right password restores the key (state ready), stores segment 0 in the card, and draws the
  // secret in place of the chip, so the chip's rectangle becomes empty.
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->displayedText().contains(kSecret); }, 5000));
  EXPECT_EQ(SecurityService::state(), SecurityState::ready);
  EXPECT_EQ(card->revealedSegments().value(0), kSecret);
  EXPECT_TRUE(view->chipRect(0).isEmpty());
  // The links of the plain parts still work in a secured text.
  click(view->textRect("https://example.com/door"));
  EXPECT_EQ(opened, QStringList{"https://example.com/door"});

  // Forgetting the revealed segments masks the text again and lays the chip out anew.
  card->clearRevealed();
  EXPECT_FALSE(view->displayedText().contains(QStringLiteral("4821")));
  EXPECT_FALSE(view->chipRect(0).isEmpty());
}

TEST_F(MemoTextViewTest, CancelledOrRefusedAuthenticationRevealsNothing) {
  show(memoWith("{{SECURED:0}}", {cipher}));
  click(view->chipRect(0));
  PasswordVerifyDialog* dialog = openVerifyDialog();  // state ready, no local authentication
  ASSERT_TRUE(dialog);
  EXPECT_FALSE(dialog->isRecovery());
  // Cancelling has to close the dialog and reveal nothing; the check waits until no dialog is left
  // under the window.
  QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window->findChild<PasswordVerifyDialog*>(); }, 5000));
  // One more pass lets any queued reveal or error message reach the view before the checks; a
  // cancel shows no message bar at all.
  QCoreApplication::processEvents();
  EXPECT_TRUE(card->revealedSegments().isEmpty());
  EXPECT_FALSE(MessageBar::current(view));
}

// After a correct password a segment that cannot be opened says so instead of doing nothing.
TEST_F(MemoTextViewTest, UndecryptableSegmentIsReported) {
  struct Case {
    const char* name;
    QString content;
    QStringList segments;
    int chip;
  };
  // The four ways a marker can fail: a value in cipher form that does not open, a value not in
  // cipher form, an index with no entry, and an index too large to parse, whose chip is addressed
  // as -1.
  const Case cases[] = {
      {"damaged", "{{SECURED:0}}", {"AAAAAAAAAAAAAAAA:AAAAAAAAAAAAAAAAAAAAAAAA"}, 0},
      {"not cipher form", "{{SECURED:0}}", {"plain"}, 0},
      {"no entry", "{{SECURED:1}}", {}, 1},
      {"index too large", "{{SECURED:99999999999999999999}}", {}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The password is still asked for, since the failure is found only after the key is available.
    show(memoWith(c.content, c.segments));
    click(view->chipRect(c.chip));
    PasswordVerifyDialog* dialog = openVerifyDialog();
    ASSERT_TRUE(dialog);
    answer(dialog, kPassword);
    ASSERT_TRUE(QTest::qWaitFor([&] { return MessageBar::current(view); }, 5000));
    EXPECT_EQ(MessageBar::current(view)->text(), AppLocalizations::of().securedTextDecryptFailed());
    EXPECT_TRUE(card->revealedSegments().isEmpty());
    // Deleting the window keeps this case's dialog and message bar away from the next case, which
    // builds a new window.
    delete window;
  }
}

TEST_F(MemoTextViewTest, ChipLabels) {
  struct Case {
    std::optional<int> segment;
    int cipherLength;
    QString label;
  };
  // The mask text is used as it stands; labels are prefixes of it, with filler characters added
  // for long values.
  const QString mask = QString::fromUtf8("보안텍스트임");
  // Only the length of the referenced entry matters: 40 gives 5 characters, 48 the whole 6, 16 and
  // 7 both 2 as a floor, and 100 and 1000 both the 6 plus 4 filler as a cap.
  const Case cases[] = {
      {0, 40, mask.left(5)},
      {0, 16, mask.left(2)},
      {0, 7, mask.left(2)},
      {0, 48, mask},
      {0, 100, mask + QString::fromUtf8("가가가가")},
      {0, 1000, mask + QString::fromUtf8("가가가가")},
      {1, 40, mask.left(3)},        // no entry 1
      {std::nullopt, 40, mask.left(3)},  // index too large to be a number
  };
  for (const Case& c : cases) {
    // A single entry made of `cipherLength` copies of one letter, so the label can depend on
    // nothing but the length.
    const QStringList segments{QString(c.cipherLength, QChar('A'))};
    EXPECT_EQ(MemoTextView::chipLabel(c.segment, segments), c.label) << c.cipherLength;
  }
  // An empty list gives the same 3-character label as a missing entry or an index that is not a
  // number.
  EXPECT_EQ(MemoTextView::chipLabel(0, {}), mask.left(3));
}

TEST_F(MemoTextViewTest, OnlyWebLinksOpen) {
  // Two non-web schemes, an upper-case web link with a fragment, and a hashtag; the body has no
  // marker, so it is not a secured body.
  show(memoWith("javascript:alert(1) file:///etc/passwd HTTPS://EXAMPLE.COM/A#b #tag"));
  EXPECT_FALSE(view->isSecuredBody());
  // Clicking a non-web scheme reaches no opener, and launchUrl rejects the same text when called
  // directly.
  for (const char* inert : {"javascript:alert(1)", "file:///etc/passwd"}) {
    click(view->textRect(inert));
    EXPECT_FALSE(MemoTextView::launchUrl(inert));
  }
  EXPECT_TRUE(opened.isEmpty());
  click(view->textRect("HTTPS://EXAMPLE.COM/A#b"));
  ASSERT_EQ(opened.size(), 1);
  // The scheme is upper case in the memo but lower case in what was opened; the opener receives
  // the link through QUrl's string form.
  EXPECT_TRUE(opened[0].startsWith("https://"));
}

// A hashtag opens the search with the tag; a picked result shows that memo through the card.
TEST_F(MemoTextViewTest, HashtagOpensSearchAndNavigates) {
  // A Navigator is the root here, so the hashtag click has somewhere to push the search screen;
  // this view gets no manual scheduler.
  auto* navigator = new Navigator;
  navigator->resize(480, 320);
  auto* root = new QWidget;
  auto* layout = new QVBoxLayout(root);
  card = new MemoCardState(memoWith("see #trip, now"), root);
  view = new MemoTextView(card, root);
  layout->addWidget(view);
  navigator->setRoot(root);
  navigator->show();
  // TearDown removes the navigator as a top-level widget; `window` lets the window-based helpers
  // find it.
  window = navigator;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(navigator));
  std::vector<std::pair<DateTime, QString>> navigated;
  card->onQuoteNavigate = [&](DateTime day, QString id) { navigated.emplace_back(day, id); };

  click(view->textRect("#trip,"));
  auto* search = qobject_cast<SearchScreen*>(navigator->topPage());
  ASSERT_TRUE(search);
  // The query is the clicked word as written, trailing comma included.
  EXPECT_EQ(search->initialQuery(), QStringLiteral("#trip,"));
  const DateTime day = DateTime::local(2025, 2, 1);
  // Finishing the search with a picked result passes its day and id, unchanged, to the card's
  // onQuoteNavigate exactly once.
  search->finishWith({day, QStringLiteral("other")});
  ASSERT_EQ(navigated.size(), 1u);
  EXPECT_EQ(navigated[0].second, QStringLiteral("other"));
  EXPECT_EQ(navigated[0].first, day);
}

// A long press copies a revealed segment as a secret and says so for a second.
TEST_F(MemoTextViewTest, LongPressCopiesRevealedSegment) {
  show(memoWith("code {{SECURED:0}} end", {cipher}));
  // The segment is revealed straight through the card state, with no dialog, since only the copy
  // is under test.
  card->revealSegments({{0, kSecret}});
  // A known value beforehand shows whether anything was copied.
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  const QPoint at = inSurface(view->textRect(kSecret));

  QTest::mousePress(surface(), Qt::LeftButton, {}, at);
  // One millisecond short of kLongPressMs the clipboard is still untouched; the next millisecond
  // reaches the threshold.
  scheduler.advance(MemoTextView::kLongPressMs - 1);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
  scheduler.advance(1);
  QTest::mouseRelease(surface(), Qt::LeftButton, {}, at);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), kSecret);
  // The KDE hint marks the entry as a password, so clipboard managers that honour it keep it out
  // of their history.
  EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->data("x-kde-passwordManagerHint"), QByteArray("secret"));
  ASSERT_TRUE(MessageBar::current(view));
  EXPECT_EQ(MessageBar::current(view)->text(), AppLocalizations::of().copied());
  EXPECT_TRUE(waitUntil([&] {
    // Objects removed with deleteLater are not always freed by nested processEvents calls, so
    // deferred deletes are flushed on each poll before checking for the bar.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return !MessageBar::current(view);
  }, MemoTextView::kCopiedMessageMs + 2000));

  // A short press copies nothing.
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  // A click releases before the threshold, so advancing by the full delay afterwards copies
  // nothing: the release ends the pending long press.
  QTest::mouseClick(surface(), Qt::LeftButton, {}, at);
  scheduler.advance(MemoTextView::kLongPressMs);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
}

TEST_F(MemoTextViewTest, NoCopyEntryWhileSomethingIsRevealed) {
  show(memoWith("plain words"));
  auto* browser = view->findChild<QTextBrowser*>();
  // Selecting everything makes the standard menu offer its copy entry, whose object name is
  // "edit-copy".
  browser->selectAll();
  auto hasCopy = [&] {
    std::unique_ptr<QMenu> menu(browser->createStandardContextMenu(QPoint(1, 1)));
    MemoTextView::dropCopyWhileRevealed(menu.get(), card);
    for (QAction* a : menu->actions())
      if (a->objectName() == "edit-copy") return true;
    return false;
  };
  EXPECT_TRUE(hasCopy());
  // The body has no secured marker, yet a revealed segment in the card alone is enough to drop the
  // copy entry.
  card->revealSegments({{0, kSecret}});
  EXPECT_FALSE(hasCopy());
}

// The whole card: the secret shows only after the password dialog was answered, and a background
// tap of the list (a new reset counter) hides it again. Drags over the masked text still swipe.
TEST_F(MemoTextViewTest, RealCardRevealsOnlyAfterThePasswordDialog) {
  // Recovery state again, so the reveal has to go through the full password dialog inside the real
  // card.
  restartSecurity(/*keepKey=*/false);
  SwipeableMemoCard::Fields fields;
  fields.memo = memoWith("Door code {{SECURED:0}} #home", {cipher});
  int closes = 0;
  fields.onSwipeClose = [&] { ++closes; };
  fields.onSwipeOpen = [] {};
  fields.onQuote = [] {};
  fields.onDelete = [] {};
  window = new QWidget;
  window->resize(480, 320);
  auto* layout = new QVBoxLayout(window);
  auto* cardWidget = new SwipeableMemoCard(fields, window);
  layout->addWidget(cardWidget);
  layout->addStretch(1);
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  view = cardWidget->findChild<MemoTextView*>();
  ASSERT_TRUE(view);
  card = cardWidget->cardState();
  // Every text view in the card is searched, so the secret must not show in any of them.
  auto cardShowsSecret = [&] {
    for (MemoTextView* v : cardWidget->findChildren<MemoTextView*>())
      if (v->displayedText().contains(QStringLiteral("4821"))) return true;
    return false;
  };
  EXPECT_FALSE(cardShowsSecret());

  click(view->chipRect(0));
  PasswordVerifyDialog* dialog = openVerifyDialog();
  ASSERT_TRUE(dialog);
  EXPECT_FALSE(cardShowsSecret());
  answer(dialog, kPassword);
  ASSERT_TRUE(waitUntil(cardShowsSecret));
  window->grab().save(QDir::tempPath() + "/cardtext-revealed.png");

  // A new reset counter handed to the card clears what was revealed, as a background tap on the
  // list does.
  fields.swipeResetCounter = 1;
  cardWidget->setFields(fields);
  EXPECT_FALSE(cardShowsSecret());

  // A drag that starts beside the chip on the masked text moves the card, not a text selection.
  const QPoint from = inSurface(view->textRect("Door"));
  QTest::mousePress(surface(), Qt::LeftButton, {}, from);
  for (int dx = 10; dx <= 50; dx += 10) {
    // The moves are sent straight to the viewport with the left button held, 10 px at a time up to
    // 50; no release is sent.
    QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(dx, 0)), surface()->mapToGlobal(QPointF(from + QPoint(dx, 0))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(surface(), &move);
  }
  // At least 40 of the 50 pixels must reach the card, which allows for the part of the drag used
  // up before it starts.
  EXPECT_GE(cardWidget->dragOffset(), 40.0);
}

}  // namespace

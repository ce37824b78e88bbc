// test-main: widgets
// The core loop as a new user goes it: type a memo with a card number, press Enter, set the
// password, see it stored encrypted; edit it and find one version left.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>

#include "core/base/clock.h"
#include "ui/home/home_screen.h"
#include "core/store/boxwell_service.h"
#include "core/store/path_service.h"
#include "core/store/secure_store.h"
#include "core/security/security_service.h"
#include "core/sync/sync_service.h"
#include "core/sync/mesh/tailscale_service.h"
#include "core/update/update_service.h"
#include "core/webrtc/webrtc_service.h"
#include "support/fresh_state.h"
#include "support/future_wait.h"
#include "support/manual_scheduler.h"
#include "ui/kit/app_shell.h"
#include "ui/dialogs/composer_password_dialog.h"
#include "ui/composer/composer_text_box.h"
#include "ui/composer/input_widget.h"

namespace {

// A fresh store is opened in a temporary directory with an English shell, and the update and
// WebRTC services are reset so no state carries over between tests.
class ComposerRoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    FreshState::englishShell(true);
    ASSERT_TRUE(FreshState::open(dir.path()));
    UpdateService::resetForTest();
    WebRTCService::resetForTest();
  }
  void TearDown() override {
    // The screen is torn down before FreshState::close, the reverse of the order in which they
    // were set up.
    screen.reset();
    WebRTCService::resetForTest();
    FreshState::close();
  }

  // Pending events are processed first, so a dialog opened from a queued call exists before the
  // lookup; the result is null when no dialog is open.
  ComposerPasswordDialog* dialog() {
    QApplication::processEvents();
    return screen->findChild<ComposerPasswordDialog*>();
  }

  QTemporaryDir dir;
  ManualScheduler timers;
  // With the clock faked, createdAt and timestamp compare exactly, and clock.set moves time
  // forward on demand.
  Clock::ScopedFake clock{DateTime::local(2025, 3, 12, 10, 0)};
  DateTime now() const { return clock.current(); }
  std::unique_ptr<HomeScreen> screen;
};

TEST_F(ComposerRoadTest, WriteSecureSaveAndEdit) {
  ViewEnv env;
  env.scheduler = &timers;
  // Passing the manual scheduler through ViewEnv makes the screen's delayed work run only when the
  // test flushes it.
  screen = std::make_unique<HomeScreen>(nullptr, env);
  screen->resize(1000, 800);
  screen->show();
  // Flushing runs whatever the screen queued while it was being built, before any typing starts.
  timers.flush();

  InputWidget* composer = screen->composer();
  ComposerTextBox* box = composer->textBox();
  box->setFocus();
  QTest::keyClicks(box, QStringLiteral("Card 4111 1111 1111 1111 for the trip"));
  // On a fresh store with secured text, Enter opens the set-up password dialog instead of saving
  // at once.
  QTest::keyClick(box, Qt::Key_Return);

  ComposerPasswordDialog* setup = dialog();
  ASSERT_NE(setup, nullptr);
  ASSERT_FALSE(setup->isRecovery());
  QTest::keyClicks(setup->passwordField(), QStringLiteral("open sesame"));
  QTest::keyClicks(setup->confirmField(), QStringLiteral("open sesame"));
  setup->submitButton()->click();
  // The save waits on the password setup, so the test polls for up to 15 seconds for the single
  // memo.
  ASSERT_TRUE(QTest::qWaitFor([&] { return (BoxwellService::getAllMemos().size()) == (1); }, 15000));

  MemoPtr first = BoxwellService::getAllMemos().first();
  // The detected digits are replaced by {{SECURED:0}}, where 0 points to the first entry in
  // encryptedSegments.
  EXPECT_EQ(first->content, QStringLiteral("Card {{SECURED:0}} for the trip"));
  ASSERT_EQ(first->encryptedSegments.size(), 1);
  EXPECT_EQ(SecurityService::decryptText(first->encryptedSegments[0]), QStringLiteral("4111 1111 1111 1111"));
  EXPECT_FALSE(first->content.contains(QStringLiteral("4111")));
  EXPECT_EQ(screen->highlightedMemoId(), first->id);
  EXPECT_TRUE(composer->controller()->text().isEmpty());

  // Edit: the card's edit action puts the memo into the composer, decrypted and secured.
  screen->onEditMemo(first);
  EXPECT_EQ(composer->controller()->text(), QStringLiteral("Card 4111 1111 1111 1111 for the trip"));
  ASSERT_EQ(composer->controller()->securedRanges().size(), 1);
  // The cursor is moved to the end so the typed words append after "trip".
  QTextCursor c = box->textCursor();
  c.movePosition(QTextCursor::End);
  box->setTextCursor(c);
  QTest::keyClicks(box, QStringLiteral(" and hotel"));
  // The clock moves 60 seconds so the new version's createdAt can be told apart from the first
  // memo's.
  clock.set(now().addSeconds(60));
  QTest::keyClick(box, Qt::Key_Return);

  const QList<MemoPtr> all = BoxwellService::getAllMemos();
  ASSERT_EQ(all.size(), 1);
  // An edit stores a new memo with a new id that points back through originId, and tombstones the
  // old one, so only one memo is listed. The timestamp is carried over from the first memo, while
  // createdAt is the edit time.
  EXPECT_NE(all[0]->id, first->id);
  EXPECT_EQ(all[0]->originId, first->id);
  EXPECT_EQ(all[0]->content, QStringLiteral("Card {{SECURED:0}} for the trip and hotel"));
  EXPECT_EQ(all[0]->timestamp, first->timestamp);
  EXPECT_EQ(all[0]->createdAt, now());
  EXPECT_TRUE(BoxwellService::isTombstoned(first->id));
  EXPECT_FALSE(screen->editingMemo());
  EXPECT_EQ(BoxwellService::getMemosForDate(now()).size(), 1);
}

}  // namespace

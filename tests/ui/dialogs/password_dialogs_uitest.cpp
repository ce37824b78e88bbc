// test-main: widgets
#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "ui/l10n/app_localizations.h"
#include "core/security/security_service.h"
#include "support/memory_security_storage.h"
#include "ui/kit/app_shell.h"
#include "ui/dialogs/authentication_dialogs.h"
#include "ui/dialogs/password_setup_dialog.h"
#include "ui/dialogs/password_verify_dialog.h"

namespace {

// Polls done while processing events for up to ms milliseconds; it returns false on timeout
// instead of failing, so each caller chooses how to assert.
bool waitUntil(const std::function<bool()>& done, int ms = 5000) {
  QDeadlineTimer deadline(ms);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

// A local authentication that the test answers; it records what it was asked.
class ScriptedLocalAuth : public LocalAuthentication {
 public:
  // available answers both capability queries, passes answers authenticate, and asked records
  // every question in order.
  bool available = false;
  bool passes = false;
  QStringList asked;
  QFuture<bool> canCheckBiometrics() override {
    asked << "biometrics?";
    return QtFuture::makeReadyFuture(available);
  }
  QFuture<bool> isDeviceSupported() override {
    asked << "supported?";
    return QtFuture::makeReadyFuture(available);
  }
  QFuture<bool> authenticate(const QString& reason) override {
    asked << "local: " + reason;
    return QtFuture::makeReadyFuture(passes);
  }
};

// The storage and local authentication survive restart(), so a restart acts like a new run of the
// app on the same stored data.
class PasswordDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AppShell::resetForTest();
    // A fixed light theme and English locale keep the dialogs' look and texts the same from run to
    // run.
    AppShell::setPlatformDarkProvider([] { return false; });
    AppShell::localeNotifier().set(QStringLiteral("en"));
    storage = std::make_shared<MemorySecurityStorage>();
    local = std::make_shared<ScriptedLocalAuth>();
    restart();
  }
  void TearDown() override {
    // Deletes the dialogs that authenticate() opened and that a test left behind, before the
    // service is reset.
    for (QWidget* w : QApplication::topLevelWidgets()) delete w;
    SecurityService::resetForTest();
    SecurityService::setStorage(nullptr);
  }
  void restart() {
    SecurityService::resetForTest();
    SecurityService::setStorage(storage);
    // A single iteration makes every password derivation in these tests cheap.
    SecurityService::setIterationsForTest(1);
    // The scripted local authentication is installed before init, so every later authenticate()
    // asks it.
    AuthenticationDialogs::install(local);
    QFuture<void> init = SecurityService::init();
    ASSERT_TRUE(waitUntil([&] { return init.isFinished(); }));
  }
  void setUpPassword(const QString& p) {
    QFuture<void> f = SecurityService::setupPassword(p);
    ASSERT_TRUE(waitUntil([&] { return f.isFinished(); }));
  }
  template <typename D>
  D* shownDialog(int ms = 2000) {
    // Finds a visible D, either top-level or a child of a top-level widget; after ms milliseconds
    // without one it returns nullptr.
    D* d = nullptr;
    waitUntil([&] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if ((d = qobject_cast<D*>(w)) && d->isVisible()) return true;
      for (QWidget* w : QApplication::topLevelWidgets())
        if ((d = w->findChild<D*>()) && d->isVisible()) return true;
      d = nullptr;
      return false;
    }, ms);
    return d;
  }

  std::shared_ptr<MemorySecurityStorage> storage;
  std::shared_ptr<ScriptedLocalAuth> local;
};

TEST_F(PasswordDialogsTest, SetupChecks) {
  const AppLocalizations& t = AppLocalizations::of();
  struct Case {
    QString password, confirmation, error;
  };
  const Case cases[] = {
      {"", "abcd", t.pleaseEnterAPassword()},
      {"abc", "abc", t.passwordTooShort()},
      {"abcd", "abce", t.passwordsDoNotMatch()},
      {"abcd ", "abcd", t.passwordsDoNotMatch()},  // taken as typed, not trimmed
  };
  for (const Case& c : cases) {
    PasswordSetupDialog dialog;
    dialog.show();
    dialog.passwordField()->setText(c.password);
    dialog.confirmField()->setText(c.confirmation);
    QTest::mouseClick(dialog.submitButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.errorText(), c.error) << c.password.toStdString();
    EXPECT_FALSE(dialog.isLoading());
    // Typing removes the error at once.
    QTest::keyClick(dialog.confirmField(), Qt::Key_X);
    EXPECT_TRUE(dialog.errorText().isEmpty());
  }
  // No rejected input reached the service, so the state is still virgin.
  EXPECT_EQ(SecurityService::state(), SecurityState::virgin);
}

// Four blanks are a password; Enter in the password field does not submit, Enter in the confirmation does.
TEST_F(PasswordDialogsTest, SetupSetsThePasswordFromTheConfirmationField) {
  PasswordSetupDialog dialog;
  dialog.show();
  QTest::keyClicks(dialog.passwordField(), "    ");
  // Return in the password field only moves on; nothing is submitted.
  QTest::keyClick(dialog.passwordField(), Qt::Key_Return);
  EXPECT_FALSE(dialog.isLoading());
  EXPECT_TRUE(dialog.isVisible());
  QTest::keyClicks(dialog.confirmField(), "    ");
  QTest::keyClick(dialog.confirmField(), Qt::Key_Return);
  // Return in the confirmation field submits; success closes the dialog as Accepted.
  ASSERT_TRUE(waitUntil([&] { return !dialog.isVisible(); }));
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(SecurityService::state(), SecurityState::ready);
  QFuture<bool> fits = SecurityService::verifyPassword("    ");
  ASSERT_TRUE(waitUntil([&] { return fits.isFinished(); }));
  EXPECT_TRUE(fits.result());
  EXPECT_TRUE(dialog.passwordField()->text().isEmpty());  // fields emptied on close
}

TEST_F(PasswordDialogsTest, SetupThatCannotStoreSaysSo) {
  // With failing writes the set-up cannot store its data: the dialog stays open, shows the failure
  // text and enables Save again.
  storage->failWrites = true;
  PasswordSetupDialog dialog;
  dialog.show();
  dialog.passwordField()->setText("abcd");
  dialog.confirmField()->setText("abcd");
  QTest::mouseClick(dialog.submitButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return !dialog.isLoading(); }));
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(dialog.errorText(), AppLocalizations::of().passwordOperationFailed());
  EXPECT_TRUE(dialog.submitButton()->isEnabled());
}

TEST_F(PasswordDialogsTest, VerifyChecks) {
  setUpPassword("right");
  // The same checks run against a ready state and then a recovery one.
  for (bool recovery : {false, true}) {
    SCOPED_TRACE(recovery);
    if (recovery) {
      // Dropping only the secrets keeps the stored password data, so the restart finds it without
      // its key and enters recovery.
      storage->secrets.clear();
      restart();
      ASSERT_EQ(SecurityService::state(), SecurityState::recovery);
    }
    PasswordVerifyDialog dialog(recovery);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), recovery ? AppLocalizations::of().reenterPassword() : AppLocalizations::of().verifyPassword());
    // Return on an empty field gives the empty-password error without starting a check.
    QTest::keyClick(dialog.passwordField(), Qt::Key_Return);
    EXPECT_EQ(dialog.errorText(), AppLocalizations::of().pleaseEnterAPassword());
    EXPECT_FALSE(dialog.isLoading());

    QTest::keyClicks(dialog.passwordField(), "wrong");
    EXPECT_TRUE(dialog.errorText().isEmpty());
    QTest::keyClick(dialog.passwordField(), Qt::Key_Return);
    // Unlike the set-up's password field, Return here submits, and Cancel is disabled while the
    // check runs.
    EXPECT_TRUE(dialog.isLoading());
    EXPECT_FALSE(dialog.cancelButton()->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return !dialog.isLoading(); }));
    EXPECT_EQ(dialog.errorText(), AppLocalizations::of().incorrectPassword());
    // A wrong password keeps the typed text and leaves the state as it was.
    EXPECT_EQ(dialog.passwordField()->text(), "wrong");
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(SecurityService::state(), recovery ? SecurityState::recovery : SecurityState::ready);

    dialog.passwordField()->setText("right");
    QTest::mouseClick(dialog.submitButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !dialog.isVisible(); }));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The right password accepts in both modes and leaves the state ready, which also ends
    // recovery.
    EXPECT_EQ(SecurityService::state(), SecurityState::ready);
  }
}

// authenticate with the real dialogs: which one each key state shows, and what the answer gives.
TEST_F(PasswordDialogsTest, AuthenticationRouting) {
  enum class Shown { setup, verify, reenter, none };
  struct Case {
    const char* name;
    SecurityState state;
    bool localAvailable, localPasses;
    Shown shown;
    QStringList asked;
  };
  const QString reason = AppLocalizations::of().authenticationReason();
  // virgin shows set-up and recovery shows re-enter, neither asking the platform; ready asks both
  // capability questions, shows verify when local checks are unavailable or refused, and grants at
  // once when the local check passes.
  const Case cases[] = {
      {"virgin", SecurityState::virgin, true, true, Shown::setup, {}},
      {"recovery never asks the platform", SecurityState::recovery, true, true, Shown::reenter, {}},
      {"ready, no local authentication", SecurityState::ready, false, false, Shown::verify, {"biometrics?", "supported?"}},
      {"ready, local check refused", SecurityState::ready, true, false, Shown::verify,
       {"biometrics?", "supported?", "local: " + reason}},
      {"ready, local check passed", SecurityState::ready, true, true, Shown::none,
       {"biometrics?", "supported?", "local: " + reason}},
  };
  for (const Case& c : cases) {
    // Each case is answered once with Cancel and once with Save.
    for (bool answer : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (answer ? " / answered" : " / cancelled"));
      storage->settings.clear();
      storage->secrets.clear();
      restart();  // a new run on the emptied storage: set-up is allowed only there
      // Every state other than virgin needs a stored password first.
      if (c.state != SecurityState::virgin) setUpPassword("pw");
      // Losing the secrets before the restart turns the stored password into a recovery state.
      if (c.state == SecurityState::recovery) storage->secrets.clear();
      restart();
      ASSERT_EQ(SecurityService::state(), c.state);
      local->available = c.localAvailable;
      local->passes = c.localPasses;
      local->asked.clear();

      QWidget view;
      view.show();
      QFuture<bool> granted = SecurityService::authenticate(&view);
      if (c.shown == Shown::none) {
        ASSERT_TRUE(waitUntil([&] { return granted.isFinished(); }));
        EXPECT_TRUE(granted.result());
        EXPECT_FALSE(shownDialog<PasswordDialogBase>(200));
        EXPECT_EQ(local->asked, c.asked);
        // With no dialog there is nothing to cancel, so a second pass would only repeat the first.
        break;
      }
      PasswordDialogBase* dialog = nullptr;
      if (c.shown == Shown::setup) {
        auto* d = shownDialog<PasswordSetupDialog>();
        ASSERT_TRUE(d);
        d->passwordField()->setText("abcd");
        d->confirmField()->setText("abcd");
        dialog = d;
      } else {
        auto* d = shownDialog<PasswordVerifyDialog>();
        ASSERT_TRUE(d);
        EXPECT_EQ(d->isRecovery(), c.shown == Shown::reenter);
        d->passwordField()->setText("pw");
        dialog = d;
      }
      // authenticate() stays unfinished until the dialog is answered.
      EXPECT_FALSE(granted.isFinished());
      QTest::mouseClick(answer ? dialog->submitButton() : dialog->cancelButton(), Qt::LeftButton);
      ASSERT_TRUE(waitUntil([&] { return granted.isFinished(); }));
      EXPECT_EQ(granted.result(), answer);
      EXPECT_EQ(local->asked, c.asked);
      // Saving grants access and leaves the state ready; cancelling grants nothing and changes no
      // state.
      EXPECT_EQ(SecurityService::state(), answer ? SecurityState::ready : c.state);
    }
  }
}

// A view that goes away before the dialog would show gets false and no dialog.
TEST_F(PasswordDialogsTest, GoneViewGetsNoDialog) {
  auto* view = new QWidget;
  QPointer<QWidget> guard(view);
  // Deleting the view first leaves authenticate() with a null QPointer.
  delete view;
  QFuture<bool> granted = SecurityService::authenticate(guard);
  ASSERT_TRUE(waitUntil([&] { return granted.isFinished(); }));
  EXPECT_FALSE(granted.result());
  EXPECT_FALSE(shownDialog<PasswordDialogBase>(200));
}

}  // namespace

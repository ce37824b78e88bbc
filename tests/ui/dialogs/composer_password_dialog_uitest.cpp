// test-main: widgets
#include "ui/dialogs/composer_password_dialog.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "ui/l10n/app_localizations.h"
#include "core/store/boxwell_service.h"
#include "core/store/path_service.h"
#include "core/store/secure_store.h"
#include "core/security/security_service.h"
#include "support/fresh_state.h"
#include "support/future_wait.h"
#include "ui/kit/app_shell.h"
#include "support/memory_secure_store.h"

namespace {

class ComposerPasswordDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The temporary directory must exist before FreshState::open uses its path, or every test
    // would run against no stored state.
    ASSERT_TRUE(dir.isValid());
    // English shell, so the error texts the tests compare match AppLocalizations for
    // AppLanguage::en.
    FreshState::englishShell(false);
    ASSERT_TRUE(FreshState::open(dir.path()));
  }
  void TearDown() override { FreshState::close(); }

  // Sets a password, then loses the key as a reset secure storage would.
  void makeRecoveryState(const QString& password) {
    // A recovery state is built in two steps: a password is set with the normal store, then the
    // service is reset and an empty in-memory secure store replaces it, so the stored password
    // data remains but its key is gone.
    QFuture<void> f = SecurityService::setupPassword(password);
    ASSERT_TRUE(waitForFuture(f));
    SecurityService::resetForTest();
    MemorySecureStore::install();
    // Lowers the iteration count for the derivations that follow, such as the password checks the
    // recovery test makes.
    SecurityService::setIterationsForTest(1000);
    ASSERT_TRUE(waitForFuture(SecurityService::init()));
    // Re-initialising over password data with no key must land in recovery; the recovery test
    // relies on this and stops here if it does not.
    ASSERT_EQ(SecurityService::state(), SecurityState::recovery);
  }

  QTemporaryDir dir;
};

TEST_F(ComposerPasswordDialogTest, InputIsCheckedBeforeAnyPasswordIsTried) {
  const AppLocalizations& t = AppLocalizations::forLanguage(AppLanguage::en);
  struct Case {
    bool recovery;
    QString password;
    QString confirm;
    QString error;
  };
  // Cases: empty input, then "abc" (too short, while four characters such as "abcd" pass the
  // length check), then a mismatch. The last case is four blanks against three: it fails as a
  // mismatch, not as empty, so blanks are neither trimmed nor treated as no password.
  const Case cases[] = {
      {false, QString(), QString(), t.pleaseEnterAPassword()},
      {true, QString(), QString(), t.pleaseEnterAPassword()},
      {false, QStringLiteral("abc"), QStringLiteral("abc"), t.passwordTooShort()},
      {true, QStringLiteral("abc"), QString(), t.passwordTooShort()},
      {false, QStringLiteral("abcd"), QStringLiteral("abce"), t.passwordsDoNotMatch()},
      {false, QStringLiteral("    "), QStringLiteral("   "), t.passwordsDoNotMatch()},  // never trimmed
  };
  for (const Case& c : cases) {
    ComposerPasswordDialog dialog(c.recovery);
    dialog.passwordField()->setText(c.password);
    // In recovery mode the dialog has no confirmation field and confirmField() returns null, so
    // the case's confirm text is only typed when the field exists.
    if (dialog.confirmField()) dialog.confirmField()->setText(c.confirm);
    dialog.submitButton()->click();
    EXPECT_EQ(dialog.errorText(), c.error) << c.password.toStdString();
    EXPECT_FALSE(dialog.isLoading());
    // A rejected input never reaches the security service, so the fresh state stays virgin.
    EXPECT_EQ(SecurityService::state(), SecurityState::virgin);
    // Typing clears the error line.
    dialog.passwordField()->setText(c.password + QLatin1Char('x'));
    EXPECT_FALSE(dialog.errorText());
  }
}

TEST_F(ComposerPasswordDialogTest, SetUpLoadsTheKeyAndClosesWithTrue) {
  QWidget owner;
  std::optional<bool> result;
  ComposerPasswordDialog* dialog = ComposerPasswordDialog::ask(&owner, false, [&](bool ok) { result = ok; });
  EXPECT_EQ(dialog->confirmField()->echoMode(), QLineEdit::Password);
  dialog->passwordField()->setText(QStringLiteral("pass word"));
  dialog->confirmField()->setText(QStringLiteral("pass word"));
  dialog->submitButton()->click();
  // While the set-up runs, the dialog shows loading and disables both buttons.
  EXPECT_TRUE(dialog->isLoading());
  EXPECT_FALSE(dialog->submitButton()->isEnabled());
  EXPECT_FALSE(dialog->cancelButton()->isEnabled());
  // The later result of true shows that this reject was ignored rather than closing the dialog
  // with false.
  dialog->reject();  // Escape while running does nothing
  // Generous timeout for the key derivation, which runs in the background.
  ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 15000));
  EXPECT_TRUE(*result);
  EXPECT_TRUE(SecurityService::isUnlocked());
  // Verifying the exact text, inner blank included, proves the password was stored as typed.
  QFuture<bool> verify = SecurityService::verifyPassword(QStringLiteral("pass word"));
  ASSERT_TRUE(waitForFuture(verify));
  EXPECT_TRUE(verify.result());
}

TEST_F(ComposerPasswordDialogTest, RecoveryStaysOpenOnAWrongPasswordAndClosesOnTheRightOne) {
  makeRecoveryState(QStringLiteral("right one"));
  QWidget owner;
  std::optional<bool> result;
  // QPointer turns null if the dialog is deleted, which keeps the later dereferences checkable.
  QPointer<ComposerPasswordDialog> dialog = ComposerPasswordDialog::ask(&owner, true, [&](bool ok) { result = ok; });
  EXPECT_EQ(dialog->confirmField(), nullptr);
  dialog->passwordField()->setText(QStringLiteral("wrong one"));
  dialog->submitButton()->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->isLoading(); }, 15000));
  EXPECT_EQ(dialog->errorText(), AppLocalizations::forLanguage(AppLanguage::en).incorrectPassword());
  // A wrong password neither calls back nor closes; the dialog only shows the error and lets the
  // user try again.
  EXPECT_FALSE(result);
  EXPECT_TRUE(dialog->isVisible());

  dialog->passwordField()->setText(QStringLiteral("right one"));
  dialog->submitButton()->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 15000));
  EXPECT_TRUE(*result);
  EXPECT_TRUE(SecurityService::isUnlocked());
}

TEST_F(ComposerPasswordDialogTest, CancelClosesWithFalseAndChangesNothing) {
  QWidget owner;
  std::optional<bool> result;
  ComposerPasswordDialog* dialog = ComposerPasswordDialog::ask(&owner, false, [&](bool ok) { result = ok; });
  dialog->passwordField()->setText(QStringLiteral("abcd"));
  dialog->cancelButton()->click();
  // Cancel reports false at once, with no waiting, and stores nothing.
  ASSERT_TRUE(result.has_value());
  EXPECT_FALSE(*result);
  EXPECT_EQ(SecurityService::state(), SecurityState::virgin);
  EXPECT_FALSE(BoxwellService::getPasswordHash());
}

TEST_F(ComposerPasswordDialogTest, EnterInAFieldDoesNotSubmit) {
  ComposerPasswordDialog dialog(true);
  dialog.show();
  dialog.passwordField()->setText(QStringLiteral("ab"));
  // "ab" would give a too-short error if Return submitted, so an empty error line shows Return was
  // ignored.
  QTest::keyClick(dialog.passwordField(), Qt::Key_Return);
  EXPECT_FALSE(dialog.errorText());
  EXPECT_TRUE(dialog.isVisible());
}

// Another device's password data arrived while the set-up dialog was open: setting up now would
// replace it and lock every memo secured under it, so the dialog refuses and says why.
TEST_F(ComposerPasswordDialogTest, SetUpIsRefusedOnceOtherPasswordDataHasArrived) {
  ComposerPasswordDialog dialog(false);
  dialog.show();
  // Filler salt and hash, only there to make imported password data exist.
  const QString salt = QString::fromLatin1(QByteArray(32, 'S').toBase64());
  const QString hash = QString::fromLatin1(QByteArray(32, 'H').toBase64());
  ASSERT_TRUE(waitForFuture(SecurityService::importSecurityData(salt, hash, std::nullopt)));
  ASSERT_EQ(SecurityService::state(), SecurityState::recovery);
  dialog.passwordField()->setText(QStringLiteral("abcd"));
  dialog.confirmField()->setText(QStringLiteral("abcd"));
  dialog.submitButton()->click();
  EXPECT_EQ(dialog.errorText(), AppLocalizations::forLanguage(AppLanguage::en).passwordAlreadySetUp());
  EXPECT_FALSE(dialog.isLoading());
  // Gives any queued work time to run before checking that the imported salt was not overwritten.
  spinEventLoop(50);
  EXPECT_EQ(BoxwellService::getPbkdf2Salt(), salt);
  EXPECT_EQ(SecurityService::state(), SecurityState::recovery);
}

}  // namespace

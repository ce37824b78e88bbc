// test-main: core
// test-keyring
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/google/google_calendar_service.h"
#include "core/google/google_config.h"
#include "core/google/windows_google_auth_service.h"
#include "core/store/boxwell_service.h"
#include "core/store/secure_store.h"
#include "support/future_wait.h"
#include "support/google/google_stand_in.h"
#include "support/google/google_test_browser.h"

namespace {

// One start of the app's store over the system's secret service.
bool start(const QString& folder) {
  // Checks sign-in across app starts over the system's secret service. start() resets every
  // service and clears the secure store backend before opening the store, which stands for one app
  // start. After an interactive sign-in through a browser opener that follows the GoogleStandIn's
  // pages, the next start is not signed in until signInSilently restores the account's email.
  // After signOut, the next start's silent sign-in fails.
  BoxwellService::resetForTest();
  WindowsGoogleAuthService::resetForTest();
  GoogleCalendarService::resetForTest();
  SecureStore::setBackend(nullptr);
  return waitForFuture(BoxwellService::initInFolder(folder));
}

TEST(GoogleSilentSignInTest, TheNextStartSignsInFromTheSecretServiceAndSignOutEndsThat) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  GoogleStandIn google;
  ASSERT_TRUE(google.listen());
  google.installAsGoogle();
  // Port 0 lets the system choose a free callback port for the interactive sign-in.
  GoogleConfig::setCallbackPort(0);

  ASSERT_TRUE(start(dir.path()));
  WindowsGoogleAuthService::setBrowserOpener([](const QUrl& url) { return GoogleTestBrowser::followingOpener(url); });
  QFuture<bool> signIn = GoogleCalendarService::signIn();
  ASSERT_TRUE(waitForFuture(signIn));
  ASSERT_TRUE(signIn.result());

  ASSERT_TRUE(start(dir.path()));
  // A fresh start holds no sign-in until signInSilently succeeds.
  EXPECT_FALSE(WindowsGoogleAuthService::isSignedIn());
  QFuture<bool> silent = GoogleCalendarService::signInSilently();
  ASSERT_TRUE(waitForFuture(silent));
  EXPECT_TRUE(silent.result());
  EXPECT_EQ(WindowsGoogleAuthService::userEmail(), google.account().email);
  EXPECT_TRUE(GoogleCalendarService::isConnected());

  ASSERT_TRUE(waitForFuture(GoogleCalendarService::signOut()));
  ASSERT_TRUE(start(dir.path()));
  QFuture<bool> afterSignOut = GoogleCalendarService::signInSilently();
  ASSERT_TRUE(waitForFuture(afterSignOut));
  EXPECT_FALSE(afterSignOut.result());
  BoxwellService::resetForTest();
  GoogleConfig::resetForTest();
}

}  // namespace

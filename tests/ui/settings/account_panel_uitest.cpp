// test-main: widgets
#include "ui/settings/account_panel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>

#include "core/base/clock.h"
#include "core/store/boxwell_service.h"
#include "core/google/google_calendar_service.h"
#include "core/google/windows_google_auth_service.h"
#include "support/google/google_calendar_stand_in.h"
#include "ui/kit/message_bar.h"
#include "ui/l10n/app_localizations.h"
#include "core/webrtc/webrtc_service.h"
#include "support/app_server/signed_in_user.h"
#include "support/fresh_state.h"
#include "support/future_wait.h"
#include "support/google/google_test_browser.h"
#include "ui/kit/navigator.h"
#include "ui/settings/options_screen.h"
#include "ui/settings/settings_page_host.h"
#include "ui/settings/settings_rows.h"

namespace {

// Each test starts signed out with a test user in place. Sign-in opens no real browser: the opener
// is swapped for one that counts each call and passes the URL on to GoogleTestBrowser.
class AccountPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FreshState::englishShell(true);
    ASSERT_TRUE(user.setUp());
    ASSERT_TRUE(waitForFuture(WindowsGoogleAuthService::signOut()));
    WindowsGoogleAuthService::setBrowserOpener([this](const QUrl& url) {
      ++browserOpened;
      return GoogleTestBrowser::followingOpener(url);
    });
  }
  // nav may still be null here, which delete allows. The web connection is closed before the
  // shared state, so no test leaves it open.
  void TearDown() override {
    delete nav;
    WebRTCService::disconnect();
    FreshState::close();
  }
  void openPage() {
    page = pushSettingsPage(nav, OptionsScreen::account, QSize(900, 700));
    ASSERT_TRUE(page);
  }
  // find returns null for a row the panel does not show, and the tests use that to check which
  // rows a given state draws.
  AccountPanel* panel() { return static_cast<AccountPanel*>(page->panel(OptionsScreen::account)); }
  template <typename W = QWidget>
  W* find(const QString& name) {
    return panel()->content()->findChild<W*>(name);
  }

  SignedInUser user;
  Navigator* nav = nullptr;
  OptionsScreen* page = nullptr;
  int browserOpened = 0;
};

TEST_F(AccountPanelTest, SignInOpensTheWebConnectionAndSignOutClosesIt) {
  openPage();
  EXPECT_EQ(find<QLabel>("accountEmail")->text(), "Not connected");
  EXPECT_FALSE(find("calendarActive"));
  ASSERT_TRUE(find("signIn"));
  QTest::mouseClick(find("signIn"), Qt::LeftButton);
  // The click starts sign-in without waiting for it to finish.
  EXPECT_TRUE(panel()->isSigningIn());
  panel()->signIn();  // a second press while it runs opens no second browser
  ASSERT_TRUE(QTest::qWaitFor([&] { return !panel()->isSigningIn(); }, 20000));
  // A count of 1 proves that the second signIn call, made while the first was running, opened
  // nothing.
  EXPECT_EQ(browserOpened, 1);
  ASSERT_TRUE(WindowsGoogleAuthService::isSignedIn());
  EXPECT_EQ(find<QLabel>("accountEmail")->text(), user.google.account().email);
  EXPECT_TRUE(find("calendarActive"));
  EXPECT_TRUE(find("syncCalendar"));
  // Signing in also starts the web connection.
  EXPECT_NE(WebRTCService::stateNotifier().value(), WebRTCState::disconnected);

  QTest::mouseClick(find("signOut"), Qt::LeftButton);
  // The web connection is closed at once, before the account goes.
  EXPECT_EQ(WebRTCService::stateNotifier().value(), WebRTCState::disconnected);
  // The account itself is removed asynchronously, so the test waits for the signIn row to return.
  ASSERT_TRUE(QTest::qWaitFor([&] { return find("signIn") != nullptr; }, 10000));
  EXPECT_FALSE(WindowsGoogleAuthService::isSignedIn());
  EXPECT_EQ(find<QLabel>("accountEmail")->text(), "Not connected");
}

// A sign-in made elsewhere (the Sync panel's connect) shows when the Account panel is shown.
TEST_F(AccountPanelTest, ShowingThePanelRedrawsIt) {
  openPage();
  // Sync is selected so that the Account panel is hidden while signInOnce runs outside it.
  page->select(OptionsScreen::sync);
  QFuture<bool> in = AccountPanel::signInOnce();
  ASSERT_TRUE(waitForFuture(in, 20000));
  ASSERT_TRUE(in.result());
  page->select(OptionsScreen::account);
  // The label can show the email only if showing the panel redraws it, since sign-in happened
  // while the panel was hidden.
  QCoreApplication::processEvents();
  EXPECT_EQ(find<QLabel>("accountEmail")->text(), user.google.account().email);
}

TEST(AccountPanelText, CalendarResultInBothLanguages) {
  // The fields are, in order, added, updated and removed.
  const CalendarSyncResult r{1, 2, 3};
  EXPECT_EQ(AccountPanel::calendarResultText(r, AppLocalizations::forLanguage(AppLanguage::en)),
            "Added 1, updated 2, removed 3");
  EXPECT_EQ(AccountPanel::calendarResultText(r, AppLocalizations::forLanguage(AppLanguage::ko)),
            QString::fromUtf8("추가 1건, 업데이트 2건, 삭제 3건"));
  // Large counts appear without grouping separators.
  EXPECT_EQ(AccountPanel::calendarResultText({12345, 0, 0}, AppLocalizations::forLanguage(AppLanguage::en)),
            "Added 12345, updated 0, removed 0");
}

TEST_F(AccountPanelTest, SyncCalendarPullsAndReportsTheCounts) {
  // The calendar holds one hour-long event starting a day from now, so the first sync adds exactly
  // one.
  GoogleCalendarStandIn calendar(user.google);
  const QDateTime start = QDateTime::currentDateTimeUtc().addDays(1);
  calendar.createEvent({{"summary", "Dentist"},
                        {"start", QJsonObject{{"dateTime", start.toString(Qt::ISODate)}}},
                        {"end", QJsonObject{{"dateTime", start.addSecs(3600).toString(Qt::ISODate)}}}});
  // Signed in again from a stored refresh token (the fixture signed out).
  user.secure->setValue(QString::fromLatin1(BoxwellService::kWindowsGoogleRefreshToken), user.google.issueRefreshToken());
  BoxwellService::resetForTest();  // the store reads its secrets when it opens
  // Reopening the store in the same folder makes it pick up the refresh token just written.
  // signInSilently then signs in without a browser.
  ASSERT_TRUE(waitForFuture(BoxwellService::initInFolder(user.dir.path())));
  QFuture<bool> in = GoogleCalendarService::signInSilently();
  ASSERT_TRUE(waitForFuture(in, 20000));
  ASSERT_TRUE(in.result());
  openPage();
  // Reads the message bar's text only when a bar is visible, and returns an empty string
  // otherwise.
  auto message = [&] {
    MessageBar* bar = MessageBar::current(page);
    return bar && bar->isVisible() ? bar->text() : QString();
  };
  QTest::mouseClick(find("syncCalendar"), Qt::LeftButton);
  // While a sync runs, its button is disabled, so a second sync cannot start.
  EXPECT_TRUE(panel()->isSyncingCalendar());
  EXPECT_FALSE(find<SettingsButton>("syncCalendar")->isEnabled());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !panel()->isSyncingCalendar(); }, 20000));
  EXPECT_EQ(message(), "Added 1, updated 0, removed 0");
  EXPECT_TRUE(find<SettingsButton>("syncCalendar")->isEnabled());

  // The calendar is set to fail with status 503, so the second sync ends in the failure message
  // instead of counts.
  user.google.failNext(5, 503);
  QTest::mouseClick(find("syncCalendar"), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !panel()->isSyncingCalendar(); }, 20000));
  EXPECT_EQ(message(), "Calendar sync failed");
}

}  // namespace

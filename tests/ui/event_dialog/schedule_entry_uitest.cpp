// test-main: widgets
// The composer's "Schedule" entry: a Google sign-in first when there is none, then the dialog.
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "core/google/google_calendar_service.h"
#include "core/google/google_config.h"
#include "core/google/windows_google_auth_service.h"
#include "support/fresh_state.h"
#include "support/future_wait.h"
#include "support/google/google_stand_in.h"
#include "support/google/google_test_browser.h"
#include "support/manual_scheduler.h"
#include "ui/composer/input_widget.h"
#include "ui/event_dialog/calendar_event_dialog.h"
#include "ui/kit/message_bar.h"

namespace {

// Each test builds an InputWidget whose timers run on a ManualScheduler, with the date 2 May 2031
// and the menu allowed. No Google session exists at the start; google is listening and installed,
// and the callback port is set to 0.
class ScheduleEntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    FreshState::englishShell(true);
    ASSERT_TRUE(FreshState::open(dir.path()));
    WindowsGoogleAuthService::resetForTest();
    GoogleCalendarService::resetForTest();
    ASSERT_TRUE(google.listen());
    google.installAsGoogle();
    GoogleConfig::setCallbackPort(0);
    ViewEnv env;
    env.scheduler = &timers;
    composer = std::make_unique<InputWidget>(nullptr, env);
    InputWidget::Fields f;
    f.selectedDate = DateTime::local(2031, 5, 2);
    f.onMemoAdded = [this](const QString& id) { added << id; };
    f.menuAllowed = true;
    composer->setFields(f);
    composer->resize(600, 300);
    composer->show();
  }
  void TearDown() override {
    // Dialogs are found under the composer's window and closed before the composer is destroyed.
    for (auto* d : composer->window()->findChildren<CalendarEventDialog*>()) d->close();
    composer.reset();
    WindowsGoogleAuthService::resetForTest();
    GoogleCalendarService::resetForTest();
    GoogleConfig::resetForTest();
    FreshState::close();
  }

  // Opens the composer's menu and clicks its Schedule entry; fails the test when the entry is
  // missing.
  void chooseSchedule() {
    composer->toggleMenu();
    auto* entry = composer->findChild<QToolButton*>(QStringLiteral("menuSchedule"));
    ASSERT_TRUE(entry);
    entry->click();
  }
  CalendarEventDialog* dialog() const { return composer->window()->findChild<CalendarEventDialog*>(); }

  QTemporaryDir dir;
  GoogleStandIn google;
  ManualScheduler timers;
  std::unique_ptr<InputWidget> composer;
  QStringList added;
};

// The browser opener counts its calls and forwards each to GoogleTestBrowser::followingOpener.
// Exactly one browser sign-in must come before the dialog, and the dialog opens on the composer's
// date.
TEST_F(ScheduleEntryTest, WithoutASessionTheBrowserSignInComesFirst) {
  int opened = 0;
  WindowsGoogleAuthService::setBrowserOpener([&opened](const QUrl& url) {
    ++opened;
    return GoogleTestBrowser::followingOpener(url);
  });
  chooseSchedule();
  ASSERT_TRUE(QTest::qWaitFor([this] { return dialog() != nullptr; }, 15000));
  EXPECT_EQ(opened, 1);
  EXPECT_TRUE(WindowsGoogleAuthService::isSignedIn());
  EXPECT_TRUE(dialog()->selectedDate().isAtSameMomentAs(DateTime::local(2031, 5, 2)));
}

// With consent denied, the sign-in fails. The composer shows that sign-in is required, and no
// dialog is created.
TEST_F(ScheduleEntryTest, ARefusedSignInOpensNoDialog) {
  google.setDenyConsent(true);
  WindowsGoogleAuthService::setBrowserOpener([](const QUrl& url) { return GoogleTestBrowser::followingOpener(url); });
  chooseSchedule();
  ASSERT_TRUE(QTest::qWaitFor([this] { return MessageBar::current(composer.get()) != nullptr; }, 15000));
  EXPECT_EQ(MessageBar::current(composer.get())->text(), QStringLiteral("Google sign-in is required"));
  EXPECT_EQ(dialog(), nullptr);
}

}  // namespace

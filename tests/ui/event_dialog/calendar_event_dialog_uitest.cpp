// test-main: widgets
#include "ui/event_dialog/calendar_event_dialog.h"

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "core/google/google_calendar_service.h"
#include "core/google/google_config.h"
#include "core/google/windows_google_auth_service.h"
#include "core/store/boxwell_service.h"
#include "support/fresh_state.h"
#include "support/future_wait.h"
#include "support/google/google_calendar_stand_in.h"
#include "support/google/google_stand_in.h"
#include "ui/event_dialog/wheel_time_picker.h"
#include "ui/kit/message_bar.h"

namespace {

// Path of the events endpoint as a QString, passed to google.failNext so that only requests on
// that path fail.
const QString kEvents = QString::fromLatin1(GoogleCalendarStandIn::kEventsPath);

// Each test starts from a fresh store in a temporary directory, an English shell and a signed-in
// Google session. It then opens the dialog for 7 March 2031 under a shown 800x900 window, and
// addedIds collects every memo id the dialog reports.
class CalendarEventDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(FreshState::open(dir.path()));
    FreshState::englishShell(true);
    WindowsGoogleAuthService::resetForTest();
    GoogleCalendarService::resetForTest();
    ASSERT_TRUE(google.listen());
    google.installAsGoogle();
    // The refresh token issued by google is stored before signInSilently, and the next asserts
    // require that sign-in to finish and yield true.
    ASSERT_TRUE(waitForFuture(BoxwellService::setWindowsGoogleRefreshToken(google.issueRefreshToken())));
    QFuture<bool> signedIn = GoogleCalendarService::signInSilently();
    ASSERT_TRUE(waitForFuture(signedIn));
    ASSERT_TRUE(signedIn.result());
    // Sign-in traffic is cleared so that google.requests() holds only what the dialog itself
    // sends.
    google.clearLog();
    window.resize(800, 900);
    window.show();
    // dialog is a QPointer and becomes null when the dialog is deleted, which the tests use to see
    // that a successful save closed it.
    dialog = new CalendarEventDialog(DateTime::local(2031, 3, 7), [this](const QString& id) { addedIds << id; }, &window);
    dialog->show();
  }
  void TearDown() override {
    // The dialog may already be gone after a successful save. Spinning the event loop before the
    // services are reset lets queued events and replies run first.
    if (dialog) dialog->close();
    spinEventLoop(10);
    WindowsGoogleAuthService::resetForTest();
    GoogleCalendarService::resetForTest();
    GoogleConfig::resetForTest();
    FreshState::close();
  }

  // The ASSERT ends this helper, and the calling test fails, when no QLineEdit has that object
  // name.
  void type(const char* name, const QString& text) {
    auto* edit = dialog->findChild<QLineEdit*>(QString::fromLatin1(name));
    ASSERT_TRUE(edit);
    edit->setText(text);
  }
  QPushButton* button(const char* name) const { return dialog->findChild<QPushButton*>(QString::fromLatin1(name)); }
  // Returns an empty string when no MessageBar is current for the widget, so tests can compare
  // against QString().
  QString message(QWidget* where) const {
    MessageBar* bar = MessageBar::current(where);
    return bar ? bar->text() : QString();
  }
  // True once the dialog is deleted or no longer saving; false if that has not happened within 15
  // s.
  bool waitForSaveEnd() {
    return QTest::qWaitFor([this] { return !dialog || !dialog->isSaving(); }, 15000);
  }

  QTemporaryDir dir;
  GoogleStandIn google;
  GoogleCalendarStandIn calendar{google};
  QWidget window;
  QPointer<CalendarEventDialog> dialog;
  QStringList addedIds;
};

// The title and description are trimmed before they are sent. Picking 14:30 pushes the end to
// 15:30. WEEKLY with interval 2 becomes one RRULE, and the memo gets 14:30–15:30 and the event's
// id.
TEST_F(CalendarEventDialogTest, ASavedSeriesReachesGoogleAndTheStore) {
  type("titleField", QStringLiteral("  Team sync  "));
  dialog->findChild<QPlainTextEdit*>(QStringLiteral("descriptionField"))->setPlainText(QStringLiteral("  Agenda  "));
  dialog->pickStart(QTime(14, 30));
  dialog->setRecurrence(QStringLiteral("WEEKLY"));
  type("intervalField", QStringLiteral("2"));
  // -2 selects the custom reminder, whose minutes come from customReminderField.
  dialog->setReminder(-2);
  type("customReminderField", QStringLiteral("90"));
  dialog->setTimezone(QStringLiteral("Europe/Berlin"));
  QTest::mouseClick(button("saveButton"), Qt::LeftButton);
  // The save is asynchronous: right after the click the dialog is saving with its button disabled,
  // and success deletes it.
  EXPECT_TRUE(dialog->isSaving());
  EXPECT_FALSE(button("saveButton")->isEnabled());
  ASSERT_TRUE(QTest::qWaitFor([this] { return !dialog; }, 15000));

  ASSERT_EQ(calendar.events().size(), 1);
  const QJsonObject event = calendar.events().first();
  EXPECT_EQ(event.value("summary").toString(), QStringLiteral("Team sync"));
  EXPECT_EQ(event.value("description").toString(), QStringLiteral("Agenda"));
  EXPECT_EQ(event.value("recurrence").toArray(), QJsonArray{"RRULE:FREQ=WEEKLY;INTERVAL=2"});
  EXPECT_EQ(event.value("reminders").toObject().value("overrides").toArray().first().toObject().value("minutes").toInt(), 90);
  EXPECT_EQ(event.value("start").toObject().value("timeZone").toString(), QStringLiteral("Europe/Berlin"));

  ASSERT_EQ(addedIds.size(), 1);
  const MemoPtr memo = BoxwellService::getMemoById(addedIds.first());
  ASSERT_TRUE(memo);
  EXPECT_EQ(memo->content, QStringLiteral("Team sync\nAgenda"));
  EXPECT_EQ(memo->calendarEventId, std::optional<QString>(event.value("id").toString()));
  // The first memo of a series uses its own id as recurrenceGroupId, and the copies counted below
  // share that id.
  EXPECT_EQ(memo->recurrenceGroupId, std::optional<QString>(memo->id));
  EXPECT_EQ(memo->timestamp.fields().hour, 14);
  EXPECT_EQ(memo->timestamp.fields().minute, 30);
  EXPECT_EQ(memo->eventEndTime->fields().hour, 15);
  EXPECT_EQ(memo->eventEndTime->fields().minute, 30);
  int copies = 0;
  for (const MemoPtr& m : BoxwellService::getAllMemos()) copies += m->recurrenceGroupId == memo->id && m->id != memo->id;
  EXPECT_EQ(copies, 13);  // every other week for six months
  EXPECT_EQ(message(&window), QStringLiteral("Event registered"));
}

// With requests on the events path answering 503, the dialog stays open with its text kept and its
// button enabled again. It shows the failure, and no memo or callback follows.
TEST_F(CalendarEventDialogTest, AFailedInsertKeepsTheDialogAndStoresNothing) {
  type("titleField", QStringLiteral("Dentist"));
  google.failNext(2, 503, {}, kEvents);
  QTest::mouseClick(button("saveButton"), Qt::LeftButton);
  ASSERT_TRUE(waitForSaveEnd());
  ASSERT_TRUE(dialog);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_TRUE(button("saveButton")->isEnabled());
  EXPECT_EQ(message(dialog), QStringLiteral("Failed to register event"));
  EXPECT_TRUE(BoxwellService::getAllMemos().isEmpty());
  EXPECT_TRUE(addedIds.isEmpty());
  EXPECT_EQ(dialog->findChild<QLineEdit*>(QStringLiteral("titleField"))->text(), QStringLiteral("Dentist"));
}

// A whitespace-only title is refused before any request is made: isSaving stays false, and even
// after 50 ms of event loop google has logged nothing.
TEST_F(CalendarEventDialogTest, ABlankTitleAsksForOneAndSendsNothing) {
  type("titleField", QStringLiteral("   "));
  QTest::mouseClick(button("saveButton"), Qt::LeftButton);
  EXPECT_FALSE(dialog->isSaving());
  EXPECT_EQ(message(dialog), QStringLiteral("Please enter a title"));
  spinEventLoop(50);
  EXPECT_TRUE(google.requests().isEmpty());
}

// The 100 ms reply delay leaves time to reset the store after the click. The insert on Google
// succeeds, but writing the memo fails. The dialog then shows the error, and the event is deleted
// from the calendar again.
TEST_F(CalendarEventDialogTest, AStoreFailureAfterTheInsertTakesTheEventBackOff) {
  type("titleField", QStringLiteral("Dentist"));
  google.setDelayMs(100);
  QTest::mouseClick(button("saveButton"), Qt::LeftButton);
  BoxwellService::resetForTest();  // the store is closed while Google answers: the memo cannot be written
  ASSERT_TRUE(waitForSaveEnd());
  ASSERT_TRUE(dialog);
  EXPECT_TRUE(message(dialog).startsWith(QStringLiteral("Save failed: "))) << message(dialog).toStdString();
  EXPECT_TRUE(button("saveButton")->isEnabled());
  ASSERT_TRUE(QTest::qWaitFor([this] { return calendar.events().isEmpty(); }, 5000)) << "the event stays on Google";
  EXPECT_TRUE(addedIds.isEmpty());
  // Reopens the store that resetForTest closed before TearDown runs.
  ASSERT_TRUE(FreshState::open(dir.path()));
}

// Closing the dialog mid-save does not stop the save: the event and the memo are still written. No
// id reaches the callback and no message appears on the window.
TEST_F(CalendarEventDialogTest, ClosedWhileSavingTheMemoIsStillStored) {
  type("titleField", QStringLiteral("Dentist"));
  google.setDelayMs(200);
  QTest::mouseClick(button("saveButton"), Qt::LeftButton);
  dialog->close();
  ASSERT_TRUE(QTest::qWaitFor([] { return BoxwellService::getAllMemos().size() == 1; }, 15000));
  EXPECT_EQ(calendar.events().size(), 1);
  spinEventLoop(50);
  EXPECT_TRUE(addedIds.isEmpty());
  EXPECT_EQ(message(&window), QString());
}

// The date row is formatted in Korean even under the English shell. Turning all-day on hides the
// start picker, and turning it off shows the picker again.
TEST_F(CalendarEventDialogTest, TheDateRowIsKoreanInEveryLanguage) {
  dialog->setSelectedDate(DateTime::local(2025, 3, 7));
  EXPECT_EQ(button("dateRow")->text(), QString::fromUtf8("2025년 3월 7일 (금)"));
  dialog->setAllDay(true);
  EXPECT_FALSE(dialog->startPicker()->isVisible());
  dialog->setAllDay(false);
  EXPECT_TRUE(dialog->startPicker()->isVisible());
}

TEST_F(CalendarEventDialogTest, ChoosingNoRepeatResetsTheInterval) {
  dialog->setRecurrence(QStringLiteral("WEEKLY"));
  type("intervalField", QStringLiteral("3"));
  EXPECT_EQ(dialog->recurrenceInterval(), 3);
  dialog->setRecurrence(QStringLiteral("none"));
  dialog->setRecurrence(QStringLiteral("WEEKLY"));
  EXPECT_EQ(dialog->findChild<QLineEdit*>(QStringLiteral("intervalField"))->text(), QStringLiteral("1"));
  EXPECT_EQ(dialog->recurrenceInterval(), 1);
}

// pickStart moves the end while its hour wheel is still animating. endTime already returns the
// target 15:30, and the saved memo uses that target.
TEST_F(CalendarEventDialogTest, ASaveDuringAWheelAnimationStoresTheValueShownAtItsEnd) {
  dialog->pickEnd(QTime(14, 0));
  dialog->pickStart(QTime(14, 30));  // pushes the end to 15:30; its wheels animate there
  EXPECT_TRUE(dialog->endPicker()->hourWheel()->model().isAnimating());
  EXPECT_EQ(dialog->endTime(), QTime(15, 30));
  type("titleField", QStringLiteral("Call"));
  QTest::mouseClick(button("saveButton"), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([this] { return !dialog; }, 15000));
  const MemoPtr memo = BoxwellService::getMemoById(addedIds.value(0));
  ASSERT_TRUE(memo);
  EXPECT_EQ(memo->eventEndTime->fields().hour, 15);
  EXPECT_EQ(memo->eventEndTime->fields().minute, 30);
}

// The account dialog is a child of the event dialog and shows google's account. Changing the
// account signs out, disconnects the calendar, deletes the stored refresh token and closes both
// dialogs, and the message appears on the window.
TEST_F(CalendarEventDialogTest, ChangeAccountSignsOutAndClosesBothDialogs) {
  dialog->showAccountDialog();
  auto* account = dialog->findChild<QDialog*>(QStringLiteral("accountDialog"));
  ASSERT_TRUE(account);
  EXPECT_EQ(account->findChild<QLabel*>(QStringLiteral("accountName"))->text(), google.account().name);
  EXPECT_EQ(account->findChild<QLabel*>(QStringLiteral("accountEmail"))->text(), google.account().email);
  QTest::mouseClick(account->findChild<QPushButton*>(QStringLiteral("changeAccountButton")), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([this] { return !dialog; }, 10000));
  EXPECT_FALSE(WindowsGoogleAuthService::isSignedIn());
  EXPECT_FALSE(GoogleCalendarService::isConnected());
  EXPECT_FALSE(BoxwellService::getWindowsGoogleRefreshToken().has_value());
  EXPECT_EQ(message(&window), QStringLiteral("Account disconnected"));
  EXPECT_TRUE(addedIds.isEmpty());
}

}  // namespace

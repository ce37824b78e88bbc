// test-main: widgets
#include "ui/settings/bug_report_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "core/server/api_config.h"
#include "core/server/app_server_client.h"
#include "support/app_server/app_server.h"
#include "support/app_server/bug_reports.h"
#include "support/fresh_state.h"

namespace {

// A local AppServer answers the dialog's requests, with ApiConfig pointed at its address and key.
// BugReports records each report the server receives and sets the status it answers with. The
// window is shown first, so the dialog has an exposed parent to open over and to take presses
// outside it.
class BugReportDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FreshState::englishShell(true);
    ASSERT_TRUE(server.listen());
    ApiConfig::setBaseUrl(server.baseUrl());
    ApiConfig::setApiKey(server.apiKey());
    window.resize(700, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  // The image picker and API settings are put back, so later tests see the defaults.
  void TearDown() override {
    BugReportDialog::setImagePickerForTest({});
    ApiConfig::resetForTest();
    AppServerClient::resetForTest();
    FreshState::close();
  }
  BugReportDialog* open() {
    dialog = BugReportDialog::ask(&window, [this] { ++sent; });
    return dialog;
  }
  // QFile::resize fills the new bytes with zeros, so the image file holds only zero bytes.
  QString writeImage(const QString& name, qint64 size) {
    const QString path = files.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    EXPECT_TRUE(f.resize(size));
    return path;
  }

  QWidget window;
  AppServer server;
  BugReports reports{server};
  QTemporaryDir files;
  // A QPointer turns null when the dialog deletes itself, which is how the tests detect that it
  // closed.
  QPointer<BugReportDialog> dialog;
  int sent = 0;
};

TEST_F(BugReportDialogTest, ABlankDescriptionSendsNothing) {
  open();
  dialog->descriptionField()->setPlainText(" \n\t ");
  QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
  EXPECT_EQ(dialog->errorText(), "Please describe the issue");
  // Waits briefly so that a request sent by mistake would have time to arrive.
  QTest::qWait(100);
  EXPECT_TRUE(reports.received().isEmpty());
  // With no choice made, the type stays "other".
  EXPECT_EQ(dialog->reportType(), "other");
}

TEST_F(BugReportDialogTest, OnlyStatus200ClosesItAsSent) {
  // The same dialog stays open through 500 and 201, because only 200 counts as sent. It is opened
  // again only if it closed.
  for (int status : {500, 201, 200}) {
    reports.status = status;
    if (!dialog) open();
    // Index 1 of the type box is sent as "ui".
    dialog->typeBox()->setCurrentIndex(1);
    dialog->descriptionField()->setPlainText(QString::fromUtf8("  화면이 깨져요  "));
    dialog->stepsField()->setPlainText("open settings");
    QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
    // After a 200 the dialog closes itself, so the pointer may be null here.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog || !dialog->isLoading(); }, 10000)) << status;
    if (status != 200) {
      ASSERT_TRUE(dialog);
      EXPECT_EQ(dialog->errorText(), "Failed to send. Please try again later.");
      // On failure the field keeps its text untrimmed, so the user can retry.
      EXPECT_EQ(dialog->descriptionField()->toPlainText(), QString::fromUtf8("  화면이 깨져요  "));
      EXPECT_TRUE(dialog->submitButton()->isEnabled());
      EXPECT_EQ(sent, 0);
    }
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }, 2000));
  EXPECT_EQ(sent, 1);
  // There is one request per status, three in all; the last one was answered with 200.
  ASSERT_EQ(reports.received().size(), 3);
  const QJsonObject body = QJsonDocument::fromJson(reports.received().last().body).object();
  EXPECT_EQ(body.value("reportType").toString(), "ui");
  // The description is trimmed in the request body. With no image attached, the body has no
  // screenshot key.
  EXPECT_EQ(body.value("description").toString(), QString::fromUtf8("화면이 깨져요"));
  EXPECT_FALSE(body.contains("screenshot"));
}

TEST_F(BugReportDialogTest, NoConnectionKeepsTheDialogOpen) {
  // Nothing listens on port 1 of the loopback address, so the request fails to connect.
  ApiConfig::setBaseUrl(QStringLiteral("http://127.0.0.1:1"));
  open();
  dialog->descriptionField()->setPlainText("it broke");
  QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
  EXPECT_TRUE(dialog->isLoading());
  // While sending, the cancel and screenshot buttons are disabled.
  EXPECT_FALSE(dialog->cancelButton()->isEnabled());
  EXPECT_FALSE(dialog->screenshotButton()->isEnabled());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->isLoading(); }, 10000));
  EXPECT_EQ(dialog->errorText(), "Failed to send. Please try again later.");
  EXPECT_EQ(dialog->descriptionField()->toPlainText(), "it broke");
}

TEST_F(BugReportDialogTest, TheScreenshotIsAttachedReplacedOrRefusedWhenTooLarge) {
  std::optional<QString> next;
  // The stub picker returns whatever next holds; an empty value stands for a cancelled pick.
  BugReportDialog::setImagePickerForTest([&](QWidget*) { return next; });
  open();
  next = writeImage("a.png", 10);
  dialog->pickScreenshot();
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->screenshotBytes().has_value(); }, 5000));
  EXPECT_EQ(dialog->screenshotButton()->text(), "Screenshot attached");
  next.reset();  // cancelled: the earlier image stays
  dialog->pickScreenshot();
  EXPECT_EQ(dialog->screenshotBytes()->size(), 10);
  // One byte over 10 MB (10485761 bytes) is refused with an error, and the 10-byte image stays
  // attached.
  next = writeImage("huge.png", 10 * 1024 * 1024 + 1);
  dialog->pickScreenshot();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->errorText().isEmpty(); }, 5000));
  EXPECT_EQ(dialog->errorText(), "This image is larger than 10 MB. Please choose a smaller one.");
  EXPECT_EQ(dialog->screenshotBytes()->size(), 10);

  dialog->descriptionField()->setPlainText("with image");
  QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }, 10000));
  const QJsonObject body = QJsonDocument::fromJson(reports.received().last().body).object();
  // The attached file is ten zero bytes, sent base64-encoded.
  EXPECT_EQ(body.value("screenshot").toString(), QString::fromLatin1(QByteArray(10, '\0').toBase64()));
}

TEST_F(BugReportDialogTest, APressOutsideClosesItEvenWhileSending) {
  // The 3 s server delay keeps the request pending while the press outside lands.
  server.setDelayMs(3000);
  open();
  dialog->descriptionField()->setPlainText("slow");
  QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
  ASSERT_TRUE(dialog->isLoading());
  QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(5, 5));
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }, 2000));
  // Closing the dialog mid-send does not call the sent callback.
  EXPECT_EQ(sent, 0);
}

}  // namespace

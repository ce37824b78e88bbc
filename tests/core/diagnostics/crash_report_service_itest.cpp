// test-main: core
#include "core/diagnostics/crash_report_service.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include "support/crash_report_server.h"
#include "core/base/futures.h"

namespace {

// CrashReportService keeps global state, so it is reset before and after each test.
class CrashReportServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    CrashReportService::resetForTest();
  }
  void TearDown() override { CrashReportService::resetForTest(); }

  void init(const QString& dsn) {
    CrashReportService::Options o;
    o.dsn = dsn;
    o.reportFolder = dir.path() + QStringLiteral("/crash_reports");
    o.release = QStringLiteral("1.0.0+23");
    CrashReportService::init(o);
  }
  QStringList reportFiles() const {
    return QDir(CrashReportService::reportFolder()).entryList({QStringLiteral("*.json")}, QDir::Files);
  }
  // The result counts the reports the server accepted: 0 when it answers 500, 2 after both are
  // taken.
  int send() {
    QFuture<int> f = CrashReportService::sendPendingReports();
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.isFinished(); }, 10000));
    return f.result();
  }

  QTemporaryDir dir;
  CrashReportServer server;
};

// Only http and https addresses yield an endpoint. The user part is dropped, host and port are
// kept, and the path number becomes /api/<n>/reports. Anything else gives an empty URL.
TEST_F(CrashReportServiceTest, EndpointFromTheAddress) {
  struct Case {
    const char* dsn;
    const char* endpoint;
  };
  for (const Case& c : {Case{"https://pub@crash.example.org/42", "https://crash.example.org/api/42/reports"},
                        Case{"http://k@127.0.0.1:8123/7", "http://127.0.0.1:8123/api/7/reports"},
                        Case{"ftp://k@host/1", ""}, Case{"not a url", ""}, Case{"", ""}}) {
    init(QString::fromLatin1(c.dsn));
    EXPECT_EQ(CrashReportService::endpoint().toString(), QString::fromLatin1(c.endpoint)) << c.dsn;
  }
}

TEST_F(CrashReportServiceTest, AnUncaughtErrorIsWrittenPrivatelyThenPostedAndRemoved) {
  init(server.dsn());
  const QString path = CrashReportService::captureException(
      std::make_exception_ptr(std::runtime_error("BoxwellError: Box not found.")));
  ASSERT_FALSE(path.isEmpty());
  // The written report must have neither the group-read nor the other-read bit set.
  EXPECT_EQ(QFile::permissions(path) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions{});
  // captureError started posting at once.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !server.requests().isEmpty() && reportFiles().isEmpty(); }, 10000));
  const auto& r = server.requests().front();
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.path, "/api/7/reports");
  EXPECT_EQ(r.headers.value("x-tavio-report-key"), "testkey");
  const QJsonObject report = QJsonDocument::fromJson(r.body).object();
  EXPECT_EQ(report.value("kind").toString(), QStringLiteral("uncaught"));
  EXPECT_EQ(report.value("message").toString(), QStringLiteral("BoxwellError: Box not found."));
  EXPECT_EQ(report.value("release").toString(), QStringLiteral("1.0.0+23"));
  EXPECT_DOUBLE_EQ(report.value("tracesSampleRate").toDouble(), 0.2);
}

// Nothing listens on port 1, so both immediate posts fail and their files stay. The short wait
// lets those attempts finish before the service is pointed at the real server.
TEST_F(CrashReportServiceTest, RefusedReportsStayForTheNextRun) {
  server.setStatus(500);
  init(QStringLiteral("http://k@127.0.0.1:1/7"));  // nothing listens: the first post fails
  CrashReportService::captureError(QStringLiteral("fatal"), QStringLiteral("one"));
  CrashReportService::captureError(QStringLiteral("fatal"), QStringLiteral("two"));
  QTest::qWait(50);
  init(server.dsn());
  EXPECT_EQ(send(), 0);
  EXPECT_EQ(reportFiles().size(), 2);
  server.setStatus(202);
  EXPECT_EQ(send(), 2);
  EXPECT_TRUE(reportFiles().isEmpty());
}

// Status 500 keeps the file, so its contents can be read. A start function whose future fails is
// written as a "startup" report carrying the exception's message.
TEST_F(CrashReportServiceTest, AFailedStartUpIsReportedAndEndsTheApp) {
  server.setStatus(500);  // keep the file to look at
  init(server.dsn());
  CrashReportService::runApp([] { return Futures::failedWith(std::runtime_error("store locked")); });
  ASSERT_TRUE(QTest::qWaitFor([&] { return !reportFiles().isEmpty(); }, 5000));
  QFile f(CrashReportService::reportFolder() + QLatin1Char('/') + reportFiles().front());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QJsonObject report = QJsonDocument::fromJson(f.readAll()).object();
  EXPECT_EQ(report.value("kind").toString(), QStringLiteral("startup"));
  EXPECT_EQ(report.value("message").toString(), QStringLiteral("store locked"));
}

// A terminate (an exception nobody caught) leaves a report behind before the process aborts.
TEST(CrashReportServiceDeath, TerminateWritesAReport) {
  // The death test runs again in a fresh process: it finds the parent's folder in the environment.
  QTemporaryDir dir;
  // Threadsafe death tests rerun this test in a child process, so the code before EXPECT_DEATH
  // runs there too. The parent stores its folder in the environment, and the child reuses it.
  QString folder = qEnvironmentVariable("TAVIO_CRASH_DEATH_FOLDER");
  if (folder.isEmpty()) {
    folder = dir.path() + QStringLiteral("/reports");
    qputenv("TAVIO_CRASH_DEATH_FOLDER", folder.toUtf8());
  }
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        CrashReportService::Options o;
        o.dsn = QStringLiteral("http://k@127.0.0.1:1/7");
        o.reportFolder = folder;
        CrashReportService::init(o);
        std::terminate();
      },
      "");
  // Back in the parent, exactly one report must be left in the shared folder, written as kind
  // "terminate" before the child aborted.
  const QStringList files = QDir(folder).entryList({QStringLiteral("*.json")}, QDir::Files);
  ASSERT_EQ(files.size(), 1);
  QFile f(folder + QLatin1Char('/') + files.front());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(QJsonDocument::fromJson(f.readAll()).object().value("kind").toString(), QStringLiteral("terminate"));
}

}  // namespace

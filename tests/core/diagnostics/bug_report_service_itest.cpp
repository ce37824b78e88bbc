// test-main: core
#include "core/diagnostics/bug_report_service.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTemporaryDir>

#include "core/server/api_config.h"
#include "core/server/app_server_client.h"
#include "support/app_server/app_server.h"
#include "support/app_server/bug_reports.h"
#include "support/future_wait.h"
#include "support/loopback_http_server.h"

namespace {

// Members come in a fixed order, and reportType defaults to "other". Trimming removes no-break
// spaces and byte-order marks as well as blanks. Non-ASCII text goes out as raw UTF-8, while
// quotes and line breaks are escaped.
TEST(BugReportBody, MembersInOrderTrimmedAndRawUtf8) {
  BugReportService::Report report;
  report.description = QString::fromUtf8("  앱이 멈춰요\n\t");
  report.steps = QString::fromUtf8("\u00A0 1. open \"x\"\n2. tap \uFEFF");
  const QByteArray body = BugReportService::buildBody(report, QStringLiteral("Platform: linux\nOS Version: v"));
  EXPECT_EQ(body, QByteArray("{\"reportType\":\"other\",\"description\":\"") + QString::fromUtf8("앱이 멈춰요").toUtf8() +
                      "\",\"steps\":\"1. open \\\"x\\\"\\n2. tap\",\"deviceInfo\":\"Platform: linux\\nOS Version: v\"}");

  // Nothing typed for the steps still sends the member; an image adds its Base64 last.
  report.reportType = QStringLiteral("crash");
  report.description = QStringLiteral("d");
  report.steps.clear();
  // Six bytes encode to exactly eight Base64 characters with no padding. An empty steps string is
  // still sent as "".
  report.screenshot = QByteArray("\x89PNG\r\n", 6);
  EXPECT_EQ(BugReportService::buildBody(report, QStringLiteral("i")),
            QByteArray("{\"reportType\":\"crash\",\"description\":\"d\",\"steps\":\"\",\"deviceInfo\":\"i\","
                       "\"screenshot\":\"iVBORw0K\"}"));
  // Base64 keeps its padding, also across the slices a large image is encoded in.
  QByteArray large(3 * 256 * 1024 + 1, '\x07');
  report.screenshot = large;
  const QJsonObject parsed = QJsonDocument::fromJson(BugReportService::buildBody(report, "i")).object();
  EXPECT_EQ(parsed.value("screenshot").toString().toLatin1(), large.toBase64());
  EXPECT_TRUE(parsed.value("screenshot").toString().endsWith("=="));
}

// The build used by these tests gives the platform and app version as fixed strings. OS version
// and locale vary, so only their prefixes are checked.
TEST(BugReportBody, DeviceInfoHasFourLines) {
  const QStringList lines = BugReportService::deviceInfo().split('\n');
  ASSERT_EQ(lines.size(), 4);
  EXPECT_EQ(lines[0], "Platform: linux");
  EXPECT_TRUE(lines[1].startsWith("OS Version: "));
  EXPECT_EQ(lines[2], "App Version: 1.4.0+23");
  EXPECT_TRUE(lines[3].startsWith("Locale: "));
}

// resize makes a file of exactly that size, with no data written. The limit itself is accepted,
// and one byte more is refused with no bytes read. A missing file reports unreadable.
TEST(BugReportScreenshot, TheSizeIsCheckedBeforeReading) {
  QTemporaryDir dir;
  using Problem = BugReportService::Screenshot::Problem;
  struct Case {
    qint64 size;
    Problem problem;
  };
  for (const Case& c : {Case{BugReportService::kMaxScreenshotBytes, Problem::none},
                        Case{BugReportService::kMaxScreenshotBytes + 1, Problem::tooLarge}}) {
    const QString path = dir.filePath(QString::number(c.size));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.resize(c.size));
    f.close();
    QFuture<BugReportService::Screenshot> read = BugReportService::readScreenshot(path);
    ASSERT_TRUE(waitForFuture(read));
    EXPECT_EQ(read.result().problem, c.problem);
    EXPECT_EQ(read.result().bytes.size(), c.problem == Problem::none ? c.size : 0);
  }
  QFuture<BugReportService::Screenshot> missing = BugReportService::readScreenshot(dir.filePath("none.png"));
  ASSERT_TRUE(waitForFuture(missing));
  EXPECT_EQ(missing.result().problem, Problem::unreadable);
}

// The service's global settings point at a local AppServer for each test and are reset afterwards,
// so no test inherits another's address, key or limits.
class BugReportSendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.listen());
    ApiConfig::setBaseUrl(server.baseUrl());
    ApiConfig::setApiKey(server.apiKey());
  }
  void TearDown() override {
    ApiConfig::resetForTest();
    AppServerClient::resetForTest();
  }
  // The status of one send, or nothing when it failed.
  std::optional<int> send() {
    BugReportService::Report report;
    report.description = QStringLiteral("It broke");
    QFuture<int> f = BugReportService::send(report);
    EXPECT_TRUE(waitForFuture(f, 10000));
    // result() throws when the send failed, and that case is turned into std::nullopt.
    try {
      return f.result();
    } catch (...) {
      return std::nullopt;
    }
  }

  AppServer server;
  BugReports reports{server};
};

// Any HTTP status is passed back, 500 included; only transport failures fail the future. Requests
// carry the API key header, not an authorization header.
TEST_F(BugReportSendTest, PostsWithTheHeadersAndGivesTheStatus) {
  for (int status : {200, 201, 500}) {
    reports.status = status;
    EXPECT_EQ(send(), status);
  }
  ASSERT_EQ(reports.received().size(), 3);
  const BugReports::Received& r = reports.received().first();
  EXPECT_EQ(r.headers.value("content-type"), "application/json; charset=utf-8");
  EXPECT_EQ(r.headers.value("x-api-key"), server.apiKey().toUtf8());
  EXPECT_FALSE(r.headers.contains("authorization"));
  const QJsonObject body = QJsonDocument::fromJson(r.body).object();
  EXPECT_EQ(body.value("description").toString(), "It broke");
  EXPECT_TRUE(body.value("deviceInfo").toString().contains("App Version: 1.4.0+23"));
}

TEST_F(BugReportSendTest, NoReplyFailsTheSend) {
  // A server that is gone.
  QTcpServer closed;
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
  const quint16 port = closed.serverPort();
  closed.close();
  ApiConfig::setBaseUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
  EXPECT_EQ(send(), std::nullopt);

  // One that answers too late.
  ApiConfig::setBaseUrl(server.baseUrl());
  // The first byte must come within 300 ms, but the server waits 2000 ms, so the send times out
  // and fails.
  AppServerClient::setLimitsForTest({/*firstByteMs*/ 300, /*totalMs*/ 5000, /*maxBodyBytes*/ 1 << 20});
  server.setDelayMs(2000);
  EXPECT_EQ(send(), std::nullopt);
}

// The key never follows a redirect to another host: a 3xx is a status that is not 200.
TEST_F(BugReportSendTest, ARedirectIsNotFollowed) {
  // The 307 comes back as the result, the redirecting server is hit exactly once, and the real
  // server never sees the request.
  LoopbackHttpServer redirecting;
  ASSERT_TRUE(redirecting.listen());
  LoopbackHttpServer::Reply moved;
  moved.status = 307;
  moved.headers = {{"Location", server.baseUrl().toUtf8() + "/bug-report"}};
  redirecting.route("/bug-report", moved);
  ApiConfig::setBaseUrl(QStringLiteral("http://127.0.0.1:%1").arg(redirecting.port()));
  EXPECT_EQ(send(), 307);
  EXPECT_EQ(redirecting.count("/bug-report"), 1);
  EXPECT_TRUE(reports.received().isEmpty());
}

}  // namespace

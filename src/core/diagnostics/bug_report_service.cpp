#include "core/diagnostics/bug_report_service.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSysInfo>
#include <QtConcurrent/QtConcurrent>

#include "core/base/app_version.h"
#include "core/base/ordered_json_object.h"
#include "core/server/app_server_client.h"
#include "core/text/ecma_text.h"

namespace {

QString platformName() {
#if defined(Q_OS_WIN)
  return QStringLiteral("windows");
#elif defined(Q_OS_MACOS)
  return QStringLiteral("macos");
#elif defined(Q_OS_LINUX)
  return QStringLiteral("linux");
#else
  return QSysInfo::kernelType().toLower();
#endif
}

// Standard Base64 of `bytes` appended to `out` a slice at a time, so no second copy of a large
// image's text is ever held.
void appendBase64(QByteArray& out, const QByteArray& bytes) {
  constexpr qsizetype kSlice = 3 * 256 * 1024;  // a multiple of 3: no padding inside
  for (qsizetype at = 0; at < bytes.size(); at += kSlice) {
    out += QByteArray::fromRawData(bytes.constData() + at, std::min(kSlice, bytes.size() - at)).toBase64();
  }
}

}  // namespace

const QStringList& BugReportService::reportTypes() {
  static const QStringList types{QStringLiteral("crash"), QStringLiteral("ui"), QStringLiteral("sync"),
                                 QStringLiteral("payment"), QStringLiteral("other")};
  return types;
}

QString BugReportService::deviceInfo() {
  return QStringLiteral("Platform: ") + platformName() + QStringLiteral("\nOS Version: ") +
         QSysInfo::prettyProductName() + QStringLiteral("\nApp Version: ") + AppVersion::withBuild() +
         QStringLiteral("\nLocale: ") + QLocale::system().name();
}

QByteArray BugReportService::buildBody(const Report& report, const QString& deviceInfo) {
  OrderedJsonObject json;
  json.insert(QStringLiteral("reportType"), report.reportType);
  json.insert(QStringLiteral("description"), EcmaText::trim(report.description));
  json.insert(QStringLiteral("steps"), EcmaText::trim(report.steps));
  json.insert(QStringLiteral("deviceInfo"), deviceInfo);
  QByteArray body = json.toCompactJson();
  if (report.screenshot) {
    // The image's Base64 needs no escaping; it is written straight into the body rather than
    // through a JSON string value, which would hold the text twice more (as UTF-16 and escaped).
    body.chop(1);
    body.reserve(body.size() + (report.screenshot->size() + 2) / 3 * 4 + 20);
    body += ",\"screenshot\":\"";
    appendBase64(body, *report.screenshot);
    body += "\"}";
  }
  return body;
}

QFuture<int> BugReportService::send(const Report& report) {
  const QByteArray body = buildBody(report, deviceInfo());
  return AppServerClient::postBytes(QStringLiteral("/bug-report"), body,
                                    QByteArrayLiteral("application/json; charset=utf-8"), false)
      .then([](const AppServerReply& reply) { return reply.status; });
}

QFuture<BugReportService::Screenshot> BugReportService::readScreenshot(const QString& path) {
  return QtConcurrent::run([path] {
    Screenshot out;
    const QFileInfo info(path);
    if (info.size() > kMaxScreenshotBytes) {
      out.problem = Screenshot::Problem::tooLarge;
      return out;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
      out.problem = Screenshot::Problem::unreadable;
      return out;
    }
    // Read no more than the cap allows, in case the file grew since it was measured.
    out.bytes = f.read(kMaxScreenshotBytes + 1);
    if (out.bytes.size() > kMaxScreenshotBytes) {
      out.bytes.clear();
      out.problem = Screenshot::Problem::tooLarge;
    }
    return out;
  });
}

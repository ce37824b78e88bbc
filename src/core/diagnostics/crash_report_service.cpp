/*
 * Keeps one process-wide CrashState that init fills and every other function reads. Uncaught
 * errors reach writeReport through the terminate handler, the message handler (fatal messages
 * only), runApp's failure callback or captureError, and each one becomes a compact JSON file.
 * sendPendingReports posts those files one at a time, deletes each one the server answers with a
 * 2xx status, and lets callers that arrive during a pass share its future. init must run before
 * any report can be written, because an empty folder makes writeReport fail.
 */
#include "core/diagnostics/crash_report_service.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QRandomGenerator>
#include <QSet>
#include <QStandardPaths>
#include <QSysInfo>
#include <QThread>
#include <QUuid>
#include <cstdlib>
#include <memory>

#include "core/base/clock.h"
#include "core/base/futures.h"

namespace {

constexpr int kPostTimeoutMs = 15000;
// Report files larger than this are skipped by sendPendingReports and left in the folder.
constexpr qint64 kMaxReportBytes = 256 * 1024;

struct CrashState {
  bool initialized = false;
  CrashReportService::Options options;
  QString folder;
  std::terminate_handler previousTerminate = nullptr;
  QtMessageHandler previousMessageHandler = nullptr;
  // The pass that is posting, shared by every caller that asks while it runs.
  std::shared_ptr<QPromise<int>> pass;
  // Set when sendPendingReports is called during a pass. The pass then lists the folder once more
  // before it finishes.
  bool again = false;
};

CrashState& state() {
  // A function-local static, built on first use, so the handlers can reach it without depending on
  // static initialisation order.
  static CrashState s;
  return s;
}

QString defaultFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/crash_reports");
}

bool ensureFolder(const QString& folder) {
  if (!QDir().mkpath(folder)) return false;
  // Access is limited to the owner. A failure to set the permissions is not treated as a failure.
  QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  return true;
}

// Kept free of anything that needs the event loop: it also runs while the process is dying.
QString writeReport(const QString& kind, const QString& message) {
  const CrashState& s = state();
  // Returns an empty path when init has not set a folder or the folder cannot be created.
  if (s.folder.isEmpty() || !ensureFolder(s.folder)) return {};
  const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  // The message is cut to its first 16384 UTF-16 units.
  QJsonObject report{
      {QStringLiteral("id"), id},
      {QStringLiteral("timestamp"), Clock::now().toQDateTime().toUTC().toString(Qt::ISODateWithMs)},
      {QStringLiteral("kind"), kind},
      {QStringLiteral("message"), message.left(16 * 1024)},
      {QStringLiteral("release"), s.options.release},
      {QStringLiteral("platform"), QSysInfo::prettyProductName()},
      {QStringLiteral("tracesSampleRate"), s.options.tracesSampleRate},
  };
  // The name is the millisecond clock, a dash, the UUID and ".json", which matches the pattern
  // that sendPendingReports lists.
  const QString path = s.folder + QLatin1Char('/') + QString::number(Clock::nowMs()) +
                       QLatin1Char('-') + id + QStringLiteral(".json");
  QFile f(path);
  // NewOnly refuses to overwrite an existing file. The report is then dropped and an empty path
  // returned.
  if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return {};
  f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  f.write(QJsonDocument(report).toJson(QJsonDocument::Compact));
  f.close();
  return path;
}

QString describe(std::exception_ptr error) {
  // std::terminate can run with no exception in flight, which gives a null pointer here.
  if (!error) return QStringLiteral("terminate called without an active exception");
  return Futures::describe(error);
}

void onTerminate() {
  writeReport(QStringLiteral("terminate"), describe(std::current_exception()));
  std::terminate_handler previous = state().previousTerminate;
  // The previous handler runs only after the report is on disk. abort ends the process when there
  // is no previous handler or it returns.
  if (previous) previous();
  std::abort();
}

void onMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtFatalMsg) writeReport(QStringLiteral("fatal"), message);
  // Every message, fatal or not, is passed on to the handler that was installed before, or to Qt's
  // default output.
  if (QtMessageHandler previous = state().previousMessageHandler) {
    previous(type, context, message);
  } else {
    qt_message_output(type, context, message);
  }
}

QNetworkAccessManager& network() {
  // Allocated once on first use and never deleted.
  static auto* nam = new QNetworkAccessManager;
  return *nam;
}

bool onUiThread() {
  QCoreApplication* app = QCoreApplication::instance();
  // Returns false before a QCoreApplication exists and on worker threads. Posting is started only
  // from the application's thread.
  return app && QThread::currentThread() == app->thread();
}

}  // namespace

QString CrashReportService::defaultDsn() {
  const QByteArray env = qgetenv("TAVIO_CRASH_REPORT_DSN");
  // A non-empty environment value wins over the built-in address.
  if (!env.isEmpty()) return QString::fromUtf8(env);
  return QStringLiteral("https://tavio-desktop@crash.tavio.app/1");
}

CrashReportService::Options CrashReportService::defaultOptions() {
  Options o;
  o.dsn = defaultDsn();
  o.tracesSampleRate = 0.2;
  return o;
}

void CrashReportService::init(const Options& options) {
  CrashState& s = state();
  s.options = options;
  if (s.options.release.isEmpty()) s.options.release = QCoreApplication::applicationVersion();
  s.folder = options.reportFolder.isEmpty() ? defaultFolder() : options.reportFolder;
  // The handlers are installed only once. A second set_terminate would return onTerminate itself
  // as the previous handler, and onTerminate would then call itself. Later calls only replace the
  // options and folder.
  if (!s.initialized) {
    s.previousTerminate = std::set_terminate(onTerminate);
    s.previousMessageHandler = qInstallMessageHandler(onMessage);
    s.initialized = true;
  }
  // Reports left by earlier runs are posted here only when init is called on the application
  // thread.
  if (onUiThread()) sendPendingReports();
}

void CrashReportService::runApp(const std::function<QFuture<void>()>& runner) {
  QFuture<void> run;
  try {
    // A runner that throws before returning a future is turned into a failed future, so both ways
    // of failing reach the same callback.
    run = runner();
  } catch (...) {
    run = Futures::failed(std::current_exception());
  }
  Futures::whenFinished(run, QCoreApplication::instance(), [](std::exception_ptr error) {
    if (!error) return;
    const QString text = Futures::describe(error);
    qCritical().noquote() << QStringLiteral("[main] start-up failed: ") + text;
    captureError(QStringLiteral("startup"), text);
    QCoreApplication::exit(1);
  });
}

QString CrashReportService::captureError(const QString& kind, const QString& message) {
  const QString path = writeReport(kind, message);
  // Posting starts only when a report was written and only on the application thread.
  if (!path.isEmpty() && onUiThread()) sendPendingReports();
  return path;
}

QString CrashReportService::captureException(std::exception_ptr error, const QString& kind) {
  return captureError(kind, describe(error));
}

QUrl CrashReportService::endpoint() {
  const QUrl dsn(state().options.dsn);
  // Returns an empty URL when the address is invalid, has no host or uses a scheme other than http
  // or https. sendPendingReports then posts nothing.
  if (!dsn.isValid() || dsn.host().isEmpty()) return {};
  const QString scheme = dsn.scheme().toLower();
  if (scheme != QLatin1String("https") && scheme != QLatin1String("http")) return {};
  QString project = dsn.path();
  while (project.startsWith(u'/')) project.remove(0, 1);
  QUrl url;
  url.setScheme(scheme);
  url.setHost(dsn.host());
  if (dsn.port() > 0) url.setPort(dsn.port());
  url.setPath(QStringLiteral("/api/") + project + QStringLiteral("/reports"));
  return url;
}

QString CrashReportService::reportFolder() { return state().folder; }
bool CrashReportService::isInitialized() { return state().initialized; }

bool CrashReportService::sampleTrace() {
  // generateDouble lies in [0, 1), so a rate of 0 never samples and a rate of 1 always does.
  return QRandomGenerator::global()->generateDouble() < state().options.tracesSampleRate;
}

QFuture<int> CrashReportService::sendPendingReports() {
  CrashState& s = state();
  // A call during a pass joins it: it gets the same future, and again makes the pass look for
  // files written since it started.
  if (s.pass) {
    s.again = true;  // reports written meanwhile are posted before the pass ends
    return s.pass->future();
  }
  const QUrl url = endpoint();
  // Resolves to 0 at once when there is no usable endpoint or folder.
  if (url.isEmpty() || s.folder.isEmpty()) return Futures::ready(0);

  auto promise = std::make_shared<QPromise<int>>();
  promise->start();
  s.pass = promise;
  s.again = false;
  QFuture<int> result = promise->future();
  auto accepted = std::make_shared<int>(0);
  // tried holds every name taken in this pass, so a file that failed is not posted again in the
  // same pass, even after a refill.
  auto tried = std::make_shared<QSet<QString>>();
  auto queue = std::make_shared<QStringList>();
  // The key is the address's user name part, sent as a header on every post.
  const QString key = QUrl(s.options.dsn).userName();
  // Lists the reports not yet tried in this pass.
  auto refill = [queue, tried] {
    if (state().folder.isEmpty()) return;
    const QStringList files = QDir(state().folder).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    for (const QString& f : files) {
      if (!tried->contains(f)) queue->push_back(f);
    }
  };
  refill();

  auto next = std::make_shared<std::function<void()>>();
  *next = [promise, accepted, queue, tried, refill, url, key, next]() {
    if (queue->isEmpty() && state().again) {
      state().again = false;
      refill();
    }
    if (queue->isEmpty()) {
      // pass is released only if it still refers to this promise, since resetForTest may have
      // replaced the state in the meantime.
      if (state().pass == promise) state().pass.reset();
      promise->addResult(*accepted);
      promise->finish();
      *next = nullptr;  // breaks the self-reference
      return;
    }
    const QString name = queue->takeFirst();
    tried->insert(name);
    // When the folder is empty mid-pass, for example after resetForTest, each remaining name is
    // only marked as tried.
    if (state().folder.isEmpty()) return (*next)();
    const QString path = state().folder + QLatin1Char('/') + name;
    QFile f(path);
    // Unreadable or oversized files are skipped and stay on disk.
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxReportBytes) {
      (*next)();
      return;
    }
    const QByteArray body = f.readAll();
    f.close();
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader("X-Tavio-Report-Key", key.toUtf8());
    // A transfer that stalls for 15 s is aborted.
    request.setTransferTimeout(kPostTimeoutMs);
    QNetworkReply* reply = network().post(request, body);
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, path, accepted, next]() {
      // deleteLater is used because the reply is still emitting finished.
      reply->deleteLater();
      const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
      // Only a network success with status 200 to 299 deletes the file and counts it. Anything
      // else is logged, and the file is kept for a later pass.
      if (reply->error() == QNetworkReply::NoError && status >= 200 && status < 300) {
        QFile::remove(path);
        ++*accepted;
      } else {
        qDebug().noquote() << QStringLiteral("[CrashReportService] send error: ") + reply->errorString();
      }
      (*next)();
    });
  };
  (*next)();
  return result;
}

void CrashReportService::resetForTest() {
  CrashState& s = state();
  if (s.initialized) {
    std::set_terminate(s.previousTerminate);
    qInstallMessageHandler(s.previousMessageHandler);
  }
  // Any running pass's pointer is dropped too, and the check in that pass's final step keeps it
  // from clearing a newer pass.
  s = CrashState{};
}

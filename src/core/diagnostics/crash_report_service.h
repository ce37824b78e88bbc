#pragma once

#include <QFuture>
#include <QString>
#include <QUrl>
#include <exception>
#include <functional>

// Our crash-report client. Errors nobody caught (an exception that reaches std::terminate or
// the event loop, a fatal Qt message, a failed start-up) are written as one JSON report file
// each into a private folder under the app data location; the files are posted to the
// crash-report address (HTTP POST), at once when the app is still running and otherwise at the
// next start, and deleted once the server accepted them.
//
// The address is a DSN "https://<publicKey>@<host>/<project>"; reports go to
// "<scheme>://<host>/api/<project>/reports" with the public key in the header
// "X-Tavio-Report-Key".
class CrashReportService {
 public:
  struct Options {
    QString dsn;
    double tracesSampleRate = 0.2;
    QString reportFolder;  // empty: "crash_reports" under the app data location
    QString release;       // empty: the application version
  };

  // The product's address; the environment variable TAVIO_CRASH_REPORT_DSN replaces it.
  static QString defaultDsn();
  static Options defaultOptions();

  // Installs the handlers (std::set_terminate, qInstallMessageHandler for fatal messages) and
  // starts posting reports that earlier runs left behind.
  static void init(const Options& options);

  // Runs the rest of start-up. When the runner fails (or throws), the error is reported as
  // uncaught and the app exits with status 1: no window is started.
  static void runApp(const std::function<QFuture<void>()>& runner);

  // Writes a report for an error nobody caught and, when an event loop runs, starts posting.
  // Returns the report file's path (empty when it could not be written).
  static QString captureError(const QString& kind, const QString& message);
  static QString captureException(std::exception_ptr error, const QString& kind = QStringLiteral("uncaught"));

  // Posts every report file in the folder, one after another; each accepted one (status 2xx) is
  // deleted, the others stay for the next run. Completes with the number accepted. Never fails.
  static QFuture<int> sendPendingReports();

  // Whether a performance trace is sampled (probability tracesSampleRate).
  static bool sampleTrace();

  static QUrl endpoint();
  static QString reportFolder();
  static bool isInitialized();

  // Removes the handlers and forgets the options.
  static void resetForTest();
};

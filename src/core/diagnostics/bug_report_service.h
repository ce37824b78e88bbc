#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QStringList>
#include <optional>

// The bug report: its request body and the POST to the app server's "/bug-report". Nothing of a
// report is stored on the device.
class BugReportService {
 public:
  BugReportService() = delete;

  // The report types in the order the dialog lists them; "other" is the first choice.
  static const QStringList& reportTypes();

  // An attached image larger than this is refused before it is read.
  static constexpr qint64 kMaxScreenshotBytes = 10 * 1024 * 1024;

  struct Report {
    QString reportType = QStringLiteral("other");
    QString description;
    QString steps;
    std::optional<QByteArray> screenshot;
  };

  // Four lines joined by "\n": "Platform: " + the system's name in lower case, "OS Version: " +
  // its version as the system reports it, "App Version: 1.4.0+23", "Locale: " + the system
  // locale's name (not the language chosen in the app).
  static QString deviceInfo();

  // One JSON object, UTF-8, non-ASCII characters as they are, members in this order:
  // "reportType", "description" and "steps" (both trimmed; "steps" always present), "deviceInfo",
  // and "screenshot" (standard Base64 with padding) only when an image is attached.
  static QByteArray buildBody(const Report& report, const QString& deviceInfo);

  // Posts the report with "Content-Type: application/json; charset=utf-8" and the API key; one
  // limit of 15 s covers connecting, sending and receiving the reply's status. Gives the status
  // (only 200 means sent; redirects are not followed, so a 3xx is a status too); fails when no
  // reply came (no connection, the time limit, any other error).
  static QFuture<int> send(const Report& report);

  // The image file's bytes, read on a worker after its size was checked.
  struct Screenshot {
    enum class Problem { none, tooLarge, unreadable };
    QByteArray bytes;
    Problem problem = Problem::none;
  };
  static QFuture<Screenshot> readScreenshot(const QString& path);
};

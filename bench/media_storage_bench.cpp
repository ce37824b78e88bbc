// Two costs of the settings page's Media panel and bug report.
//
// 1. Measuring a media folder of 10,000 files: the walk runs on a worker, so the event loop keeps
//    turning meanwhile; printed with the longest gap between two turns and, as reference in the
//    same run, the same walk with std::filesystem on the calling thread.
// 2. The bug report body with a 10 MB screenshot: the peak memory above the image itself while the
//    body is built, against the image size; reference: the same body built through a JSON string
//    value (QJsonDocument), which holds the Base64 text as UTF-16 and again escaped.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "event_loop_gap.h"
#include "core/diagnostics/bug_report_service.h"
#include "core/media/media_storage.h"

namespace {

// Resident memory and its peak since the last reset, in KiB (Linux /proc).
long statusKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
  }
  return -1;
}
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);

  // --- 1. measuring ---
  QTemporaryDir base;
  const QString folder = base.filePath("memo_images");
  for (int d = 0; d < 100; ++d) QDir().mkpath(folder + QStringLiteral("/d%1").arg(d));
  const QByteArray bytes(1000, 'x');
  for (int i = 0; i < 10000; ++i) {
    QFile f(folder + QStringLiteral("/d%1/f%2").arg(i % 100).arg(i));
    if (!f.open(QIODevice::WriteOnly)) return 1;
    f.write(bytes);
  }
  EventLoopGap gap;
  QElapsedTimer t;
  t.start();
  gap.start();
  QFuture<QList<qint64>> sizes = MediaStorage::measure(base.path());
  while (!sizes.isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  gap.stop();
  const qint64 measureMs = t.restart();
  std::uintmax_t reference = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder.toStdString())) {
    if (e.is_regular_file()) reference += e.file_size();
  }
  const qint64 referenceMs = t.elapsed();
  std::printf("measure 10,000 files (%lld bytes): %lld ms on a worker, longest event-loop gap %lld ms\n",
              static_cast<long long>(sizes.result().value(0)), static_cast<long long>(measureMs),
              static_cast<long long>(gap.longestMs()));
  std::printf("reference std::filesystem walk on the calling thread: %lld ms (%ju bytes), ratio %.2f\n",
              static_cast<long long>(referenceMs), reference, double(measureMs) / double(std::max<qint64>(1, referenceMs)));

  // --- 2. the body ---
  constexpr qint64 kImage = 10 * 1024 * 1024;
  BugReportService::Report report;
  report.description = QStringLiteral("It broke");
  report.screenshot = QByteArray(kImage, '\x5a');
  report.screenshot->detach();
  const QString info = BugReportService::deviceInfo();

  resetPeak();
  const long before = statusKiB("VmRSS:");
  QByteArray body = BugReportService::buildBody(report, info);
  const long peak = statusKiB("VmHWM:");
  const qsizetype bodySize = body.size();
  body.clear();
  body.squeeze();

  resetPeak();
  const long before2 = statusKiB("VmRSS:");
  QJsonObject json{{"reportType", report.reportType}, {"description", report.description}, {"steps", QString()},
                   {"deviceInfo", info}, {"screenshot", QString::fromLatin1(report.screenshot->toBase64())}};
  QByteArray viaJson = QJsonDocument(json).toJson(QJsonDocument::Compact);
  const long peak2 = statusKiB("VmHWM:");

  const double image = double(kImage) / 1024.0;
  std::printf("bug report body with a 10 MB image: %lld bytes, peak above the image %.1f MB (%.2fx the image)\n",
              static_cast<long long>(bodySize), (peak - before) / 1024.0, (peak - before) / image);
  std::printf("reference through a JSON string value: peak above the image %.1f MB (%.2fx the image), %lld bytes\n",
              (peak2 - before2) / 1024.0, (peak2 - before2) / image, static_cast<long long>(viaJson.size()));
  return 0;
}

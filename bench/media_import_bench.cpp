// Importing 100 files of 1 MB while the UI thread keeps a 1 ms timer running: prints the time
// of the import, of plain QFile::copy of the same files (the reference), and the longest gap
// between two timer ticks on the UI thread during the import.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFutureWatcher>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

#include "core/media/media_service.h"
#include "core/store/path_service.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir sources;
  QTemporaryDir data;
  QTemporaryDir reference;
  // If any temporary folder could not be created, the run exits with status 1 before anything is
  // timed.
  if (!sources.isValid() || !data.isValid() || !reference.isValid()) return 1;

  constexpr int kFiles = 100;
  const QByteArray block(1024 * 1024, 'm');
  QStringList paths;
  for (int i = 0; i < kFiles; ++i) {
    const QString path = sources.path() + QStringLiteral("/file%1.%2").arg(i).arg(i % 2 ? "mp4" : "bin");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(block) != block.size()) return 1;
    paths.append(path);
  }

  QElapsedTimer clock;
  clock.start();
  // The reference copies run first, on this thread, before the event loop or the tick timer is
  // started.
  for (int i = 0; i < kFiles; ++i)
    QFile::copy(paths[i], reference.path() + QStringLiteral("/%1").arg(i));
  const qint64 referenceMs = clock.elapsed();

  // The base path has to point at the data folder before the import starts, so imported files land
  // there.
  PathService::initWithBasePath(data.path());
  qint64 longestStall = 0;
  qint64 lastTick = 0;
  QElapsedTimer ticks;
  QTimer timer;
  timer.setInterval(1);
  // `lastTick` starts at 0 and `ticks` is started just before the timer, so the first gap counts
  // from the moment the import was started.
  QObject::connect(&timer, &QTimer::timeout, [&] {
    const qint64 t = ticks.elapsed();
    longestStall = std::max(longestStall, t - lastTick);
    lastTick = t;
  });

  QFutureWatcher<MediaImportResult> watcher;
  // The watcher's finished signal ends app.exec(), so the elapsed time read next covers the whole
  // import.
  QObject::connect(&watcher, &QFutureWatcherBase::finished, &app, &QCoreApplication::quit);
  clock.restart();
  ticks.start();
  timer.start();
  watcher.setFuture(MediaService::importExternalFiles(paths));
  app.exec();
  const qint64 importMs = clock.elapsed();
  const MediaImportResult result = watcher.result();
  const int imported = int(result.videos.size() + result.files.size());

  std::printf("imported %d of %d files of 1 MB\n", imported, kFiles);
  std::printf("import: %lld ms, QFile::copy reference: %lld ms, ratio %.2f\n", (long long)importMs,
              (long long)referenceMs, referenceMs > 0 ? double(importMs) / double(referenceMs) : 0.0);
  std::printf("longest UI-thread stall during the import: %lld ms\n", (long long)longestStall);
  // The exit status is 0 only when every one of the 100 files appears in the result.
  return imported == kFiles ? 0 : 1;
}

// The media viewers: the cost of painting one 1080p video frame in the video viewer, and copying a
// large file (default 1 GB; first argument: size in MB) to Downloads while the window keeps
// working.
//
// Frame painting is printed beside the floor measured in the same run: drawing an already
// converted picture of the same size into the same box (the conversion from the decoder's frame
// is what the viewer adds). The copy prints the longest gap between the ticks of a 1 ms timer on
// the window thread while it runs, beside the same gap measured with nothing running, and the
// copy's time beside a plain file copy of the same bytes.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "bench_timing.h"
#include "core/media/download_copier.h"
#include "support/fake_media_player.h"
#include "support/fresh_state.h"
#include "ui/viewers/video_player_screen.h"

namespace {

using bench::medianMs;
using bench::msSince;
using bench::Steady;

// A 1080p frame as decoders hand them over: NV12 (a luma plane and an interleaved chroma plane).
QVideoFrame nv12Frame(int shade) {
  QVideoFrame frame(QVideoFrameFormat(QSize(1920, 1080), QVideoFrameFormat::Format_NV12));
  frame.map(QVideoFrame::WriteOnly);
  for (int y = 0; y < 1080; ++y) std::fill_n(frame.bits(0) + y * frame.bytesPerLine(0), 1920, uchar((shade + y) & 0xff));
  for (int y = 0; y < 540; ++y) std::fill_n(frame.bits(1) + y * frame.bytesPerLine(1), 1920, uchar(128));
  frame.unmap();
  return frame;
}

// The longest gap (ms) between the ticks of a 1 ms timer while `running` answers true.
template <typename Running>
double longestGapWhile(Running running) {
  QElapsedTimer clock;
  clock.start();
  qint64 last = clock.elapsed();
  qint64 longest = 0;
  QTimer tick;
  tick.setTimerType(Qt::PreciseTimer);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    const qint64 now = clock.elapsed();
    longest = std::max(longest, now - last);
    last = now;
  });
  tick.start(1);
  while (running()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  return double(longest);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const qint64 copyMb = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1024;
  QTemporaryDir dir;
  FreshState::open(dir.path());
  FreshState::englishShell(true);
  for (const char* f : {"videos", "files"}) QDir(dir.path()).mkpath(QString::fromLatin1(f));
  QFile(dir.filePath(QStringLiteral("videos/1700000000000_clip.mp4"))).open(QIODevice::WriteOnly);

  // --- Painting ---------------------------------------------------------------------------------
  FakeMediaPlayer::install();
  FakeMediaPlayer::script().videoSize = QSize(1920, 1080);
  {
    VideoPlayerScreen viewer(QStringLiteral("videos/1700000000000_clip.mp4"));
    viewer.resize(1280, 720);
    viewer.show();
    while (!viewer.isInitialized()) QCoreApplication::processEvents();
    QVideoSink* sink = FakeMediaPlayer::created().back()->sink();
    // A frame keeps its converted picture, so every painted frame is a new one, as in playback.
    QImage canvas(viewer.size(), QImage::Format_ARGB32_Premultiplied);
    std::vector<double> paints;
    std::vector<double> conversions;
    for (int i = 0; i < 41; ++i) {
      const QVideoFrame frame = nv12Frame(i * 16);
      const auto t0 = Steady::now();
      sink->setVideoFrame(frame);
      viewer.render(&canvas);
      paints.push_back(msSince(t0));
      const QVideoFrame other = nv12Frame(i * 16 + 8);
      const auto t1 = Steady::now();
      other.toImage();
      conversions.push_back(msSince(t1));
    }
    const double paint = bench::median(paints);
    const double convert = bench::median(conversions);
    const QImage converted = nv12Frame(0).toImage();
    const double floor = medianMs(41, [&] {
      QPainter p(&canvas);
      p.fillRect(canvas.rect(), Qt::black);
      p.setRenderHint(QPainter::SmoothPixmapTransform);
      p.drawImage(QRectF(0, 0, 1280, 720), converted);
    });
    std::printf("1080p NV12 frame painted in a 1280x720 viewer: %.2f ms (drawing a converted picture %.2f ms, ratio %.2f; "
                "conversion alone %.2f ms); a frame lasts 33.3 ms at 30 fps\n",
                paint, floor, paint / floor, convert);
  }
  FakeMediaPlayer::uninstall();

  // --- Copy to Downloads --------------------------------------------------------------------------
  const QString source = dir.filePath(QStringLiteral("files/1700000000000_big.bin"));
  {
    QFile f(source);
    f.open(QIODevice::WriteOnly);
    QByteArray block(1 << 20, 'x');
    for (qint64 i = 0; i < copyMb; ++i) {
      block[0] = char(i);
      f.write(block);
    }
  }
  const QString downloads = dir.filePath(QStringLiteral("Downloads"));
  DownloadCopier::setDownloadsFolderProvider([downloads] { return downloads; });
  QWidget window;
  window.resize(400, 300);
  window.show();

  const auto idleStart = Steady::now();
  const double idleGap = longestGapWhile([&] { return msSince(idleStart) < 1000; });

  const auto t0 = Steady::now();
  QFuture<DownloadCopier::Result> copy = DownloadCopier::copyToDownloads(source, QStringLiteral("big"), QStringLiteral(".bin"));
  const double copyGap = longestGapWhile([&] { return !copy.isFinished(); });
  const double copyMs = msSince(t0);
  const DownloadCopier::Result result = copy.result();
  if (!result.ok) std::printf("copy failed: %s\n", qPrintable(result.error));
  QFile::remove(result.path);

  const auto t1 = Steady::now();
  QFile::copy(source, dir.filePath(QStringLiteral("plain.bin")));
  const double plainMs = msSince(t1);
  QFile::remove(dir.filePath(QStringLiteral("plain.bin")));
  QFile::remove(source);

  std::printf("copy of %lld MB to Downloads: %.0f ms (plain file copy %.0f ms, ratio %.2f); longest window-thread gap "
              "while copying %.0f ms (idle %.0f ms)\n",
              static_cast<long long>(copyMb), copyMs, plainMs, copyMs / plainMs, copyGap, idleGap);
  DownloadCopier::resetForTest();
  FreshState::close();
  return 0;
}

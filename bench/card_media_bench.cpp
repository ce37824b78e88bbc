// A day of 50 memos with three 12-megapixel photos each, shown as memo cards' image grids.
// Prints the time from building the grids to the first paint of every tile's picture, the UI
// thread's own share of it, and the process's peak memory, against a reference measured in the
// same run: decoding one of the photos in full on the calling thread.
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QThread>
#include <QVBoxLayout>
#include <cstdio>

#include "core/media/card_image_loader.h"
#include "core/store/path_service.h"
#include "ui/cards/media/media_image_tile.h"
#include "ui/cards/memo_card_state.h"
#include "ui/cards/media/memo_image_grid.h"

namespace {

long peakRssKb() {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLong();
  return -1;
}

long rssKb() {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
  return -1;
}

QImage photo(int seed) {
  QImage image(4000, 3000, QImage::Format_RGB32);
  QPainter p(&image);
  QLinearGradient g(0, 0, 4000, 3000);
  g.setColorAt(0, QColor::fromHsv((seed * 40) % 360, 200, 230));
  g.setColorAt(1, QColor::fromHsv((seed * 40 + 120) % 360, 160, 90));
  p.fillRect(image.rect(), g);
  for (int i = 0; i < 400; ++i) p.fillRect((i * 97 + seed * 13) % 3900, (i * 61) % 2900, 100, 100, QColor::fromHsv(i % 360, 180, 200));
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir data;
  PathService::initWithBasePath(data.path());
  QDir(data.path()).mkpath(QStringLiteral("memo_images"));

  // Three distinct photos, each linked under 50 names so that no two tiles share a cached decode.
  QStringList sources;
  for (int s = 0; s < 3; ++s) {
    const QString path = data.path() + QStringLiteral("/src_%1.jpg").arg(s);
    photo(s).save(path, "JPEG", 90);
    sources.append(path);
  }
  const long baseRss = rssKb();

  QList<MemoPtr> memos;
  for (int m = 0; m < 50; ++m) {
    QStringList paths;
    for (int s = 0; s < 3; ++s) {
      const QString stored = QStringLiteral("memo_images/%1_%2.jpg").arg(m).arg(s);
      if (::link(sources[s].toLocal8Bit().constData(), (data.path() + QLatin1Char('/') + stored).toLocal8Bit().constData()) != 0)
        QFile::copy(sources[s], data.path() + QLatin1Char('/') + stored);
      paths.append(stored);
    }
    memos.append(Memo::create(QStringLiteral("m%1").arg(m), QString(), DateTime::local(2026, 1, 5),
                              DateTime::local(2026, 1, 5), DateTime::local(2026, 1, 5), {.imagePaths = paths}));
  }

  CardImageLoader::clearCache();
  QElapsedTimer total;
  total.start();
  QScrollArea area;
  auto* column = new QWidget;
  auto* layout = new QVBoxLayout(column);
  QList<MemoCardState*> cards;
  QList<MediaImageTile*> tiles;
  for (const MemoPtr& memo : memos) {
    auto* card = new MemoCardState(memo, column);
    auto* grid = new MemoImageGrid(card, column);
    layout->addWidget(grid);
    cards.append(card);
    tiles.append(grid->tiles());
  }
  area.setWidget(column);
  area.setWidgetResizable(true);
  area.resize(600, 900);
  area.show();
  const double buildMs = total.nsecsElapsed() / 1e6;

  // The first paint of every picture: wait until each tile holds its decoded pixels.
  qint64 uiBusyNs = 0;
  QElapsedTimer busy;
  for (;;) {
    busy.start();
    app.processEvents(QEventLoop::AllEvents, 5);
    uiBusyNs += busy.nsecsElapsed();
    bool all = true;
    for (MediaImageTile* t : tiles) all = all && (t->hasPicture() || t->isBroken());
    if (all) break;
    if (total.elapsed() > 300000) {
      std::printf("timed out\n");
      return 1;
    }
    QThread::msleep(1);
  }
  column->grab();  // one full paint of the day
  const double firstPaintMs = total.nsecsElapsed() / 1e6;
  const long peak = peakRssKb();

  // Reference: one full decode on the calling thread.
  QElapsedTimer ref;
  ref.start();
  qint64 fullBytes = 0;
  {
    QImageReader reader(sources[0]);
    const QImage full = reader.read();
    fullBytes = full.sizeInBytes();
  }
  const double fullDecodeMs = ref.nsecsElapsed() / 1e6;


  std::printf("card_media: 50 memos x 3 photos of 4000x3000 (JPEG)\n");
  std::printf("  reference: one full decode on the UI thread     %8.1f ms, %6.1f MB of pixels\n", fullDecodeMs,
              fullBytes / 1048576.0);
  std::printf("  build 50 grids (UI thread)                       %8.1f ms\n", buildMs);
  std::printf("  every picture decoded and painted                %8.1f ms  (%.2f x one full decode)\n", firstPaintMs,
              firstPaintMs / fullDecodeMs);
  std::printf("  UI thread busy meanwhile (event handling)        %8.1f ms\n", uiBusyNs / 1e6);
  std::printf("  memory: peak RSS %.1f MB, above start %.1f MB; 150 full decodes would hold %.1f MB\n", peak / 1024.0,
              (peak - baseRss) / 1024.0, 150 * fullBytes / 1048576.0);
  return 0;
}

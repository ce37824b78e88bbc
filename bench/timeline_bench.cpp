// The timeline page on a busy day: 500 memos and 50 events.
//
// The main window rebuilds the page on every save, sync and clock tick, and the canvas repaints
// what is in view whenever it scrolls or a hover changes, so both should stay well inside a frame
// (16 ms). Printed: one rebuild (store read, split, overlap layout, chains, marker geometry), one
// repaint of a 600 px viewport and of the whole 1440 px canvas, and as the reference the same
// viewport painted with the hour grid alone.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "core/base/clock.h"
#include "core/store/boxwell_service.h"
#include "core/store/secure_store.h"
#include "ui/kit/app_theme.h"
#include "ui/timeline/timeline_canvas.h"
#include "ui/timeline/timeline_colors.h"
#include "ui/timeline/timeline_view_widget.h"
#include "support/memory_secure_store.h"

namespace {

using Timer = std::chrono::steady_clock;

double msSince(Timer::time_point t0) { return std::chrono::duration<double, std::milli>(Timer::now() - t0).count(); }

template <typename F>
double medianMs(int runs, F&& f) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = Timer::now();
    f();
    times.push_back(msSince(t0));
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir dir;
  MemorySecureStore::install();
  QFuture<void> init = BoxwellService::initInFolder(dir.path());
  while (!init.isFinished()) QCoreApplication::processEvents();

  const DateTime day = DateTime::local(2025, 3, 10);
  std::mt19937 rng(7);
  for (int i = 0; i < 500; ++i) {
    const DateTime ts = day.addSeconds(static_cast<int64_t>(rng() % 86400));
    QString text = QStringLiteral("Memo %1 about {{SECURED:0}} things\nsecond line\nthird").arg(i);
    BoxwellService::addMemo(Memo::create(QStringLiteral("m%1").arg(i), text, day, ts, ts,
                                         {.imagePaths = (i % 7 == 0) ? QStringList{"memo_images/1_a.png"}
                                                                     : QStringList{}}));
  }
  for (int i = 0; i < 50; ++i) {
    const DateTime start = day.addSeconds(static_cast<int64_t>(6 * 3600 + (rng() % (16 * 60)) * 60));
    const DateTime end = start.addSeconds(static_cast<int64_t>(15 + rng() % 150) * 60);
    BoxwellService::addMemo(Memo::create(QStringLiteral("e%1").arg(i), QStringLiteral("Event %1").arg(i), day, start,
                                         start,
                                         {.calendarEventId = QStringLiteral("g%1").arg(i), .eventEndTime = end,
                                          .eventLocation = QStringLiteral("Room %1").arg(i % 5)}));
  }

  Clock::ScopedFake clock(DateTime::local(2025, 3, 10, 14, 30));
  TimelineViewWidget view(nullptr, ViewEnv{});
  view.setFields({day, true});
  view.resize(800, 700);
  view.show();
  QCoreApplication::processEvents();

  TimelineCanvas* canvas = view.canvas();
  std::printf("canvas items: %lld (blocks and markers) on a %d px wide page\n",
              static_cast<long long>(canvas->items().size()), canvas->width());

  const double rebuild = medianMs(50, [&] { view.rebuild(); });

  QImage viewport(canvas->width(), 600, QImage::Format_ARGB32_Premultiplied);
  QImage whole(canvas->width(), 1440, QImage::Format_ARGB32_Premultiplied);
  auto paint = [&](QImage& img, qreal top) {
    img.fill(Qt::white);
    QPainter p(&img);
    p.translate(0, -top);
    canvas->paintCanvas(p, QRectF(0, top, canvas->width(), img.height()));
  };
  const double paintView = medianMs(50, [&] { paint(viewport, 480); });
  const double paintWhole = medianMs(20, [&] { paint(whole, 0); });

  // Reference: the same viewport with nothing but the hour grid.
  TimelineCanvas empty;
  empty.resize(canvas->width(), 1440);
  empty.setColors(TimelineColors::from(AppTheme::current()));
  const double paintGrid = medianMs(50, [&] {
    viewport.fill(Qt::white);
    QPainter p(&viewport);
    p.translate(0, -480);
    empty.paintCanvas(p, QRectF(0, 480, empty.width(), 600));
  });

  // Random times chain most of 500 memos together; the next day has as many single markers as
  // fit (one every 11 minutes) to load the marker painting instead.
  const DateTime sparse = DateTime::local(2025, 3, 11);
  for (int i = 0; i < 130; ++i) {
    const DateTime ts = sparse.addSeconds(static_cast<int64_t>(i) * 11 * 60);
    BoxwellService::addMemo(Memo::create(QStringLiteral("s%1").arg(i), QStringLiteral("Single memo %1 with a longer first line").arg(i),
                                         sparse, ts, ts));
  }
  for (int i = 0; i < 50; ++i) {
    const DateTime start = sparse.addSeconds(static_cast<int64_t>(6 * 3600 + (rng() % (16 * 60)) * 60));
    BoxwellService::addMemo(Memo::create(QStringLiteral("se%1").arg(i), QStringLiteral("Event %1").arg(i), sparse, start,
                                         start, {.calendarEventId = QStringLiteral("sg%1").arg(i)}));
  }
  view.setFields({sparse, true});
  const long long sparseItems = canvas->items().size();
  const double rebuildSparse = medianMs(50, [&] { view.rebuild(); });
  const double paintSparse = medianMs(50, [&] { paint(viewport, 480); });

  std::printf("rebuild (read, split, layout, chains, geometry): %.3f ms  (goal < 16 ms)\n", rebuild);
  std::printf("repaint 600 px viewport:                       %.3f ms  (goal < 16 ms; %.1fx the bare grid)\n",
              paintView, paintView / std::max(paintGrid, 1e-6));
  std::printf("repaint whole 1440 px canvas:                  %.3f ms\n", paintWhole);
  std::printf("reference, bare hour grid in the viewport:     %.3f ms\n", paintGrid);
  std::printf("rebuild + viewport repaint:                    %.3f ms  (goal < 16 ms)\n", rebuild + paintView);
  std::printf("day of 130 single markers and 50 events (%lld items): rebuild %.3f ms, viewport repaint %.3f ms\n",
              sparseItems, rebuildSparse, paintSparse);
  BoxwellService::resetForTest();
  return 0;
}

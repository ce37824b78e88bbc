// The day memo list: a day of 300 memos out of 100k stored.
//
// Prints the time from handing the list its day to its first painted frame, and the cost of a
// rebuild (what the main window does on every save, sync and refresh) up to its painted frame,
// layout and paint included: the same day again, and the day with one memo added. The goal for a rebuild is one frame (16 ms). Beside them, the day
// query alone (getMemosForDate), which every rebuild includes.
#include <QApplication>
#include <QPixmap>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>

#include "boxwell/box/boxwell.h"
#include "core/store/boxwell_service.h"
#include "core/store/path_service.h"
#include "core/store/secure_store.h"
#include "ui/kit/app_shell.h"
#include "ui/day_list/memo_list_widget.h"
#include "support/memory_secure_store.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  AppShell::localeNotifier().set(QStringLiteral("en"));

  constexpr int kMemos = 100'000;
  constexpr int kDayMemos = 300;
  constexpr int kDays = 1100;
  QTemporaryDir dir;
  MemorySecureStore::install();
  PathService::initWithBasePath(dir.path());
  BoxwellService::initInFolder(dir.path());

  std::mt19937 rng(7);
  auto& box = boxwell::Boxwell::instance().box<Memo>("memos");
  const DateTime day = DateTime::local(2026, 6, 1);  // after every other memo's day
  std::vector<std::pair<boxwell::Key, std::shared_ptr<Memo>>> batch;
  for (int i = 0; i < kMemos; ++i) {
    const bool onDay = i < kDayMemos;
    const DateTime date = onDay ? day : DateTime::local(2023, 1, 1 + static_cast<int>(rng() % kDays));
    const DateTime ts = date.addSeconds(static_cast<int64_t>(rng() % 86400));
    auto m = Memo::create(QStringLiteral("memo-%1").arg(i, 6, 10, QLatin1Char('0')),
                          QStringLiteral("memo %1 with a line of ordinary text").arg(i), date, ts, ts);
    batch.emplace_back(m->id.toStdString(), m);
    if (batch.size() == 1000) {
      box.putAll(batch);
      batch.clear();
    }
  }
  if (!batch.empty()) box.putAll(batch);

  // The day query alone.
  std::vector<double> query;
  for (int r = 0; r < 20; ++r) {
    const auto t0 = Clock::now();
    const auto memos = BoxwellService::getMemosForDate(day);
    query.push_back(msSince(t0));
    if (memos.size() != kDayMemos) std::printf("unexpected day size %lld\n", static_cast<long long>(memos.size()));
  }

  QWidget window;
  window.resize(480, 900);
  auto* col = new QVBoxLayout(&window);
  auto* list = new MemoListWidget(&window);
  col->addWidget(list);
  MemoListWidget::Fields fields;
  fields.date = day;

  auto t0 = Clock::now();
  list->setFields(fields);
  window.show();
  QApplication::processEvents();
  // The frame is rendered as the window would paint it (grab paints every visible widget).
  const QPixmap frame = window.grab();
  const double firstPaint = msSince(t0);
  if (frame.isNull()) std::printf("no frame rendered\n");

  std::vector<double> same, added;
  // A rebuild counts until its frame is painted: the layout requests it posted are handled and
  // the window is rendered as it would be painted.
  auto frameDone = [&window] {
    QApplication::processEvents();
    return !window.grab().isNull();
  };
  for (int r = 0; r < 30; ++r) {
    t0 = Clock::now();
    list->setFields(fields);
    frameDone();
    same.push_back(msSince(t0));
  }
  for (int r = 0; r < 10; ++r) {
    const DateTime ts = day.addSeconds(static_cast<int64_t>(rng() % 86400));
    BoxwellService::addMemo(Memo::create(QStringLiteral("new-%1").arg(r), QStringLiteral("a new memo"), day, ts, ts));
    t0 = Clock::now();
    list->setFields(fields);
    frameDone();
    added.push_back(msSince(t0));
  }

  // With a highlight the list builds every chunk (so the highlighted card can be scrolled to).
  MemoListWidget::Fields highlighted = fields;
  highlighted.highlightedMemoId = QStringLiteral("memo-000150");
  t0 = Clock::now();
  list->setFields(highlighted);
  const double buildAll = msSince(t0);
  const int allChunks = list->builtChunkCount();
  std::vector<double> sameHighlighted;
  for (int r = 0; r < 10; ++r) {
    t0 = Clock::now();
    list->setFields(highlighted);
    frameDone();
    sameHighlighted.push_back(msSince(t0));
  }
  list->setFields(fields);
  QApplication::processEvents();

  std::printf("stored memos: %d, memos of the day: %d, chunks built: %d of %lld\n", kMemos, kDayMemos,
              list->builtChunkCount(), static_cast<long long>(list->chunkHours().size()));
  std::printf("day query (getMemosForDate): %.3f ms median\n", median(query));
  std::printf("first painted frame: %.1f ms\n", firstPaint);
  std::printf("rebuild to its painted frame, same day: %.2f ms median (%.1fx the day query)\n", median(same),
              median(same) / std::max(1e-6, median(query)));
  std::printf("rebuild to its painted frame, one memo added: %.2f ms median\n", median(added));
  std::printf("highlight set, every chunk built (%d): %.1f ms; rebuild then: %.2f ms median\n", allChunks, buildAll,
              median(sameHighlighted));
  std::printf("goal for a rebuild: under 16 ms\n");
  BoxwellService::resetForTest();
  return 0;
}

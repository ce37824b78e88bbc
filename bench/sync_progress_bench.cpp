// The Sync panel while a pass reports progress 1,000 times a second: the longest gap between two
// turns of the event loop (goal: under 16 ms, one frame) and how often the bar was redrawn.
//
// Reference in the same run: the same updates with the bar set on every one of them (what the
// panel would do without coalescing), counted the same way.
#include <QApplication>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include "event_loop_gap.h"
#include "core/store/boxwell_service.h"
#include "core/store/path_service.h"
#include "core/sync/mesh/tailscale_service.h"
#include "core/sync/sync_service.h"
#include "support/memory_secure_store.h"
#include "ui/kit/app_shell.h"
#include "ui/kit/navigator.h"
#include "ui/settings/options_screen.h"
#include "ui/settings/settings_panel.h"

namespace {

struct Run {
  qint64 longestGapMs = 0;
  int barChanges = 0;
};

// Feeds `updates` progress values, one a millisecond, and measures the event loop meanwhile.
Run feed(QProgressBar* bar, int updates, const std::function<void(int)>& report) {
  Run run;
  QObject::connect(bar, &QProgressBar::valueChanged, [&run] { ++run.barChanges; });
  EventLoopGap gap(0);
  int sent = 0;
  QTimer source;
  source.setTimerType(Qt::PreciseTimer);
  source.setInterval(1);
  QObject::connect(&source, &QTimer::timeout, [&] { report(++sent); });
  gap.start();
  source.start();
  while (sent < updates) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  source.stop();
  QElapsedTimer tail;
  tail.start();
  while (tail.elapsed() < 50) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  gap.stop();
  run.longestGapMs = gap.longestMs();
  QObject::disconnect(bar, nullptr, nullptr, nullptr);
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir dir;
  MemorySecureStore::install();
  PathService::initWithBasePath(dir.path());
  auto opened = BoxwellService::initInFolder(dir.path());
  while (!opened.isFinished()) QCoreApplication::processEvents();
  AppShell::localeNotifier().set(QStringLiteral("en"));
  TailscaleService::initBindings(QCoreApplication::applicationDirPath() + "/tailscale_bridge.dll");
  if (!TailscaleService::bridge()) {
    std::printf("the stand-in bridge library is missing beside the benchmark\n");
    return 1;
  }
  BoxwellService::setPeerDevices({{"hs-1", "Office-Windows", "100.64.0.2"}});
  SyncService::refreshPeerDevices();
  TailscaleService::statusNotifier().set(TailscaleStatus::connected);
  SyncService::syncStateNotifier().set(SyncState::syncing);
  SyncService::progressNotifier().set(SyncProgress{1000, 0, 0, 0, 0});

  Navigator nav;
  nav.resize(900, 800);
  nav.setRoot(new QWidget());
  auto* page = new OptionsScreen();
  nav.push(page);
  page->select(OptionsScreen::sync);
  nav.show();
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  auto* bar = page->panel(OptionsScreen::sync)->content()->findChild<QProgressBar*>("syncProgress");
  if (!bar) {
    std::printf("no progress bar shown\n");
    return 1;
  }
  constexpr int kUpdates = 1000;
  const Run panel = feed(bar, kUpdates, [](int i) { SyncService::progressNotifier().set(SyncProgress{kUpdates, i, 0, 0, 0}); });

  QProgressBar direct;
  direct.setRange(0, kUpdates);
  direct.show();
  const Run reference = feed(&direct, kUpdates, [&direct](int i) { direct.setValue(i); });

  std::printf("Sync panel, %d progress updates over about a second: longest event-loop gap %lld ms (goal: under "
              "16 ms), bar redrawn %d times\n",
              kUpdates, static_cast<long long>(panel.longestGapMs), panel.barChanges);
  std::printf("reference, the bar set on every update: longest gap %lld ms, %d changes; ratio of changes %.3f\n",
              static_cast<long long>(reference.longestGapMs), reference.barChanges,
              double(panel.barChanges) / double(std::max(1, reference.barChanges)));
  return 0;
}

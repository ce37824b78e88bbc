// Start-up: from process start to the first painted main window, with 0 and with 100k stored memos.
//
// Each start is a new process (this program run again with "--child"), so dynamic loading, the
// toolkit, opening the store and building the main window are all counted. The child runs the
// app's own start-up steps (those of main) in a home folder of the benchmark's, with the secure
// key storage in memory and the offscreen platform, and reports the monotonic time at the end of
// the window's first paint, when the store was open and when the window was made; the parent takes the time just
// before starting it. As the reference, the same process start with a bare window instead of the
// app's start-up steps (the toolkit's own floor). Each case runs five times, the cases taking
// turns, and the medians are printed.
//
// Usage: startup_bench [memos]   (default 100000)
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPaintEvent>
#include <QTemporaryDir>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "boxwell/box/boxwell.h"
#include "core/store/boxwell_service.h"
#include "support/memory_secure_store.h"
#include "ui/app/app_startup.h"

extern char** environ;

namespace {

double nowMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Reports the end of the first paint of the watched window (once the frame it began is done: the
// report is queued behind it) and leaves at once: what comes after the first frame is not start-up.
class FirstPaint : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && watched->isWidgetType()) {
      watched->removeEventFilter(this);
      QMetaObject::invokeMethod(
          this,
          [] {
            std::printf("painted %.3f\n", nowMs());
            std::fflush(stdout);
            std::_Exit(0);
          },
          Qt::QueuedConnection);
    }
    return false;
  }
};

int child(bool bare, int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tavio"));
  FirstPaint firstPaint;
  if (bare) {
    auto* window = new QWidget;
    window->resize(1280, 860);
    window->installEventFilter(&firstPaint);
    window->show();
    return app.exec();
  }
  MemorySecureStore::install();
  AppStartup::Steps steps = AppStartup::defaultSteps();
  auto timed = [](const char* name, auto step) {
    return [name, step]() {
      if constexpr (std::is_void_v<decltype(step())>) {
        step();
        std::printf("%s %.3f\n", name, nowMs());
      } else {
        auto result = step();
        std::printf("%s %.3f\n", name, nowMs());
        return result;
      }
    };
  };
  steps.initStore = timed("store", steps.initStore);
  const auto startRootView = steps.startRootView;
  steps.startRootView = [startRootView, &firstPaint] {
    std::printf("before-view %.3f\n", nowMs());
    std::unique_ptr<QWidget> view = startRootView();
    view->installEventFilter(&firstPaint);
    std::printf("view %.3f\n", nowMs());
    return view;
  };
  AppStartup startup(std::move(steps));
  startup.run();
  return app.exec();
}

// One start: the child's reported times, relative to just before it was started.
std::map<std::string, double> start(const char* self, const std::string& home, bool bare) {
  int out[2];
  if (pipe(out) != 0) std::exit(2);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<std::string> env = {"HOME=" + home, "XDG_DOCUMENTS_DIR=" + home + "/Documents",
                                  "XDG_CONFIG_HOME=" + home + "/.config", "XDG_CACHE_HOME=" + home + "/.cache",
                                  "XDG_DATA_HOME=" + home + "/.local/share", "XDG_RUNTIME_DIR=" + home + "/.run", "QT_QPA_PLATFORM=offscreen",
                                  "PATH=/usr/bin:/bin"};
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string mode = bare ? "--child-bare" : "--child";
  char* args[] = {const_cast<char*>(self), mode.data(), nullptr};
  pid_t pid = 0;
  const double t0 = nowMs();
  if (posix_spawn(&pid, self, &actions, nullptr, args, envp.data()) != 0) std::exit(2);
  ::close(out[1]);
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  ::close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  posix_spawn_file_actions_destroy(&actions);
  std::map<std::string, double> times;
  char name[64];
  double at = 0;
  for (const char* p = text.c_str(); std::sscanf(p, "%63s %lf", name, &at) == 2;) {
    times[name] = at - t0;
    p = std::strchr(p, '\n');
    if (p == nullptr) break;
    ++p;
  }
  if (!times.count("painted")) {
    std::fprintf(stderr, "a start did not paint:\n%s\n", text.c_str());
    std::exit(1);
  }
  return times;
}

void fillStore(const QString& home, int count) {
  QDir().mkpath(home + QStringLiteral("/.run"));
  QFile::setPermissions(home + QStringLiteral("/.run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  const QString documents = home + QStringLiteral("/Documents");
  QDir().mkpath(documents);
  MemorySecureStore::install();
  BoxwellService::initInFolder(documents);
  std::mt19937 rng(42);
  auto& box = boxwell::Boxwell::instance().box<Memo>("memos");
  std::vector<std::pair<boxwell::Key, std::shared_ptr<Memo>>> batch;
  for (int i = 0; i < count; ++i) {
    const DateTime date = DateTime::local(2023, 1, 1 + static_cast<int>(rng() % 1100));
    const DateTime ts = date.addSeconds(static_cast<int64_t>(rng() % 86400));
    QString text = QStringLiteral("memo %1: ").arg(i);
    while (text.size() < 300) text += QStringLiteral("a line of ordinary text, ");
    // Ids as the app makes them: random version-4 UUIDs in lower case.
    QString id;
    for (int k = 0; k < 32; ++k) id += QLatin1Char("0123456789abcdef"[rng() % 16]);
    id[12] = QLatin1Char('4');
    for (int at : {8, 13, 18, 23}) id.insert(at, QLatin1Char('-'));
    auto m = Memo::create(id, text, date, ts, ts,
                          {.imagePaths = {"memo_images/1_a.png"}, .linkCardUrls = {"https://example.com/"}});
    batch.emplace_back(m->id.toStdString(), m);
    if (batch.size() == 1000) {
      box.putAll(batch);
      batch.clear();
    }
  }
  if (!batch.empty()) box.putAll(batch);
  BoxwellService::resetForTest();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--child") == 0) return child(false, argc, argv);
  if (argc > 1 && std::strcmp(argv[1], "--child-bare") == 0) return child(true, argc, argv);
  const int memos = argc > 1 ? std::atoi(argv[1]) : 100'000;

  QTemporaryDir emptyHome, fullHome;
  {
    int zero = 0;
    QCoreApplication app(zero, nullptr);
    fillStore(emptyHome.path(), 0);
    fillStore(fullHome.path(), memos);
  }
  const std::string self = QDir(QString::fromLocal8Bit(argv[0])).absolutePath().toStdString();
  struct Case {
    const char* name;
    std::string home;
    bool bare;
    std::map<std::string, std::vector<double>> times;
  };
  Case cases[] = {{"bare window (reference)", emptyHome.path().toStdString(), true, {}},
                  {"app, 0 memos", emptyHome.path().toStdString(), false, {}},
                  {"app, stored memos", fullHome.path().toStdString(), false, {}}};
  for (int run = 0; run < 5; ++run) {
    for (Case& c : cases) {
      for (const auto& [name, at] : start(self.c_str(), c.home, c.bare)) c.times[name].push_back(at);
    }
  }

  std::printf("process start to first painted window, medians of 5 starts (ms); %d memos stored\n", memos);
  std::printf("%-26s %12s %12s %12s %8s\n", "case", "store open", "window made", "first paint", "ratio");
  const double floor = median(cases[0].times["painted"]);
  for (Case& c : cases) {
    std::printf("%-26s %12.0f %12.0f %12.0f %7.1fx\n", c.name, median(c.times["store"]), median(c.times["view"]),
                median(c.times["painted"]),
                median(c.times["painted"]) / floor);
  }
  std::printf("goal: with %d memos, first paint under 500 ms\n", memos);
  return 0;
}

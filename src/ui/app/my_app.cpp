#include "ui/app/my_app.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include "ui/home/home_screen.h"
#include "core/sync/mesh/tailscale_service.h"
#include "core/base/futures.h"
#include "core/webrtc/webrtc_service.h"
#include "ui/kit/app_shell.h"

namespace {

// How long the exit waits for the thread pool's work at most.
constexpr int kPoolDrainMs = 5000;

}  // namespace

MyApp::MyApp(QWidget* parent) : MyApp(ExitHooks{}, parent) {}

MyApp::MyApp(ExitHooks hooks, QWidget* parent) : QMainWindow(parent), hooks_(std::move(hooks)) {
  if (!hooks_.bridgeLoaded) hooks_.bridgeLoaded = [] { return TailscaleService::bridge() != nullptr; };
  if (!hooks_.disconnect) hooks_.disconnect = [] { return TailscaleService::disconnect(); };
  if (!hooks_.quit) {
    hooks_.quit = [] {
      QThreadPool::globalInstance()->waitForDone(kPoolDrainMs);
      QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    };
  }
  if (!hooks_.closeWeb) hooks_.closeWeb = [] { WebRTCService::disconnect(); };
  setWindowTitle(QStringLiteral("Tavio"));
  resize(1280, 860);
  setCentralWidget(new HomeScreen(this));
  AppShell::applyTheme();
  AppShell::applyLanguage();
}

QFuture<void> MyApp::handleExitRequest() {
  hooks_.closeWeb();
  if (hooks_.bridgeLoaded()) return hooks_.disconnect();
  return Futures::ready();
}

void MyApp::closeEvent(QCloseEvent* event) {
  if (exitAllowed_) {
    event->accept();
    hooks_.quit();
    return;
  }
  event->ignore();
  if (exitPending_) return;
  exitPending_ = true;
  QPointer<MyApp> self(this);
  QFuture<void> answer;
  try {
    answer = handleExitRequest();
  } catch (...) {
    answer = Futures::failed(std::current_exception());
  }
  // The exit is never refused: a failing shut-down still lets the app exit.
  // The window is closed again from the event loop, never from inside this close event.
  Futures::whenFinished(answer, this, [self](std::exception_ptr) {
    QMetaObject::invokeMethod(
        self,
        [self] {
          if (!self) return;
          self->exitAllowed_ = true;
          self->close();
        },
        Qt::QueuedConnection);
  });
}

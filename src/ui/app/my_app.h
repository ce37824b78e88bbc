#pragma once

#include <QFuture>
#include <QMainWindow>
#include <functional>

class QCloseEvent;

// The root view: the main window titled "Tavio" with the home screen. It follows the app
// shell's theme and language (AppShell applies both to every widget on each change) and
// answers every exit request: the web connections are closed and the mesh node is shut down
// when the bridge library is loaded, then the exit is allowed. The process ends only after the
// work still running in the thread pool (closing peer connections, store writes) has ended,
// bounded: a peer-connection stack still running while the process tears its libraries down
// would crash it on the way out.
class MyApp : public QMainWindow {
  Q_OBJECT
 public:
  struct ExitHooks {
    std::function<bool()> bridgeLoaded;          // default: TailscaleService::bridge() present
    std::function<QFuture<void>()> disconnect;   // default: TailscaleService::disconnect
    std::function<void()> quit;                  // default: the pool's work ends, then QCoreApplication::quit, queued
    std::function<void()> closeWeb;              // default: WebRTCService::disconnect
  };

  explicit MyApp(QWidget* parent = nullptr);
  explicit MyApp(ExitHooks hooks, QWidget* parent = nullptr);

  // The exit answer: completes when the app may exit (it always may, once the node is down).
  QFuture<void> handleExitRequest();

  bool exitAllowed() const { return exitAllowed_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  ExitHooks hooks_;
  bool exitPending_ = false;
  bool exitAllowed_ = false;
};

#pragma once

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

// The start-up sequence of the app, after the toolkit and the crash-report client are up.
// Every step is injectable so that tests can check the order and the background-group rule;
// defaultSteps() wires the real services.
//
// run(), each step awaited before the next:
//   initStore, initPaths, initSecurity, migratePeerIp, theme mode from "themeMode",
//   language from "locale" (only when stored), initBindings, startRootView;
// then the background group, started in this order and run concurrently:
//   signInSilently, checkForUpdate, initLinkPreviews, and, only when the bridge is loaded and
//   "tailscaleEnabled" is on, the mesh task (obtain and store an auth key when none is stored,
//   ending quietly if either fails; connect; register peers).
// The group is waited on as a whole. When every member succeeded and the user is signed in to
// Google, connectWebRtc starts; when any failed, one line "[main] background init error: " with
// the first error is logged after all members have finished, and WebRTC is not connected.
// A failure before the root view fails run() and no view is started.
class AppStartup : public QObject {
  Q_OBJECT
 public:
  using AsyncStep = std::function<QFuture<void>()>;
  using SyncStep = std::function<void()>;

  struct Steps {
    AsyncStep initStore;
    SyncStep initPaths;
    AsyncStep initSecurity;
    SyncStep migratePeerIp;
    std::function<QString()> readThemeMode;
    std::function<std::optional<QString>()> readLocale;
    std::function<void(const QString&)> applyThemeMode;          // default: AppShell::themeNotifier
    std::function<void(const std::optional<QString>&)> applyLocale;  // default: AppShell::localeNotifier
    SyncStep initBindings;
    std::function<std::unique_ptr<QWidget>()> startRootView;

    AsyncStep signInSilently;
    AsyncStep checkForUpdate;
    AsyncStep initLinkPreviews;
    std::function<bool()> bridgeLoaded;
    std::function<bool()> tailscaleEnabled;
    std::function<std::optional<QString>()> storedAuthKey;
    std::function<QFuture<QString>()> obtainAuthKey;
    std::function<QFuture<void>(const QString&)> storeAuthKey;
    std::function<QFuture<void>(const QString&)> connectMesh;
    AsyncStep registerPeers;
    std::function<bool()> signedInToGoogle;
    SyncStep connectWebRtc;

    std::function<void(const QString&)> log;  // default: qDebug
  };

  static Steps defaultSteps();

  explicit AppStartup(Steps steps, QObject* parent = nullptr);
  ~AppStartup() override;

  // Runs the sequence; completes once the background group has been started.
  QFuture<void> run();

  // Completes when the background group has finished and its outcome was handled.
  QFuture<void> backgroundFinished() const { return backgroundDone_; }

  // The root view, once started.
  QWidget* rootView() const { return rootView_.get(); }

 private:
  void runStep(size_t index);
  void startBackground();
  QFuture<void> meshTask();

  Steps steps_;
  std::vector<std::function<QFuture<void>()>> sequence_;
  std::shared_ptr<QPromise<void>> runPromise_;
  std::shared_ptr<QPromise<void>> backgroundPromise_;
  QFuture<void> backgroundDone_;
  std::unique_ptr<QWidget> rootView_;
};

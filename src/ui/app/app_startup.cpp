/*
 * Drives start-up as an ordered chain of replaceable steps. run() awaits the foreground steps one
 * by one, and at the first error it fails its future and skips the remaining steps. After the last
 * step, which shows the main window, the background steps all start together. When every one of
 * them has finished, the first error is logged; if there was none and Google is signed in, WebRTC
 * connects. defaultSteps binds the real services, and a caller can replace any step.
 */
#include "ui/app/app_startup.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPointer>

#include "core/store/boxwell_service.h"
#include "core/google/google_calendar_service.h"
#include "core/links/link_preview_service.h"
#include "core/media/media_service.h"
#include "core/store/path_service.h"
#include "core/security/security_service.h"
#include "core/sync/mesh/tailscale_service.h"
#include "core/sync/sync_startup.h"
#include "core/update/update_service.h"
#include "core/webrtc/webrtc_service.h"
#include "core/google/windows_google_auth_service.h"
#include "core/base/futures.h"
#include "ui/kit/app_shell.h"
#include "ui/kit/system_file_picker.h"
#include "ui/dialogs/authentication_dialogs.h"
#include "ui/event_dialog/google_sign_in_pages.h"
#include "ui/app/my_app.h"
#include "ui/app/store_damage_notice.h"

namespace {

// Turns a synchronous step into a future: a throw becomes a failed future and a normal return a
// finished one, so runStep treats both kinds of step alike.
QFuture<void> syncStep(const std::function<void()>& step) {
  try {
    step();
  } catch (...) {
    return Futures::failed(std::current_exception());
  }
  return Futures::ready();
}

}  // namespace

AppStartup::Steps AppStartup::defaultSteps() {
  Steps s;
  s.initStore = [] { return BoxwellService::init(); };
  s.initPaths = [] { PathService::init(); };
  s.initSecurity = [] {
    // The dialogs the core services show through hooks: authentication and the file picker.
    AuthenticationDialogs::install();
    MediaService::setFilePicker(&SystemFilePicker::pick);
    return SecurityService::init();
  };
  s.migratePeerIp = [] { BoxwellService::migratePeerIp(); };
  s.readThemeMode = [] { return BoxwellService::getThemeMode(); };
  s.readLocale = [] { return BoxwellService::getLocale(); };
  s.initBindings = [] {
    GoogleSignInPages::install();
    TailscaleService::initBindings();
    TailscaleService::setStateFolder(PathService::basePath() + QStringLiteral("/tailscale_state"));
    // From here on, the mesh coming up (at start-up or from the Sync panel) registers the
    // server's devices as peers and runs a pass.
    SyncStartup::followMesh();
  };
  s.startRootView = [] {
    auto view = std::make_unique<MyApp>();
    // Installing an update leaves by the window's own quit path: the mesh node is shut down
    // before the event loop ends, and the process entry closes the store after it.
    UpdateService::setQuitRequester([window = QPointer<MyApp>(view.get())] {
      if (window) {
        window->close();
      } else {
        QCoreApplication::exit(0);
      }
    });
    view->show();
    showStoreDamageNotice(view.get());
    // Ownership passes to rootView_, so the window lives as long as this AppStartup.
    return std::unique_ptr<QWidget>(std::move(view));
  };
  // The sign-in result is dropped; the background group needs only its completion or its error.
  s.signInSilently = [] { return GoogleCalendarService::signInSilently().then([](bool) {}); };
  s.checkForUpdate = [] { return UpdateService::checkForUpdate(); };
  s.initLinkPreviews = [] {
    LinkPreviewService::init();
    return Futures::ready();
  };
  s.bridgeLoaded = [] { return TailscaleService::bridge() != nullptr; };
  s.tailscaleEnabled = [] { return BoxwellService::getTailscaleEnabled(); };
  // The five mesh steps are copied from SyncStartup's defaults so that each one can be replaced on
  // its own before meshTask passes them back together.
  const SyncStartup::MeshSteps mesh = SyncStartup::defaultMeshSteps();
  s.storedAuthKey = mesh.storedAuthKey;
  s.obtainAuthKey = mesh.obtainAuthKey;
  s.storeAuthKey = mesh.storeAuthKey;
  s.connectMesh = mesh.connectMesh;
  s.registerPeers = mesh.registerPeers;
  s.signedInToGoogle = [] { return WindowsGoogleAuthService::isSignedIn(); };
  // The returned future is dropped; connection failures show up in WebRTCService's state notifier.
  s.connectWebRtc = [] { WebRTCService::connect(); };
  return s;
}

AppStartup::AppStartup(Steps steps, QObject* parent) : QObject(parent), steps_(std::move(steps)) {
  // Only the log, theme and locale appliers get defaults here; any other step left empty is not
  // filled in.
  if (!steps_.log) steps_.log = [](const QString& line) { qDebug().noquote() << line; };
  if (!steps_.applyThemeMode) {
    steps_.applyThemeMode = [](const QString& mode) { AppShell::themeNotifier().set(AppShell::themeModeFromSetting(mode)); };
  }
  if (!steps_.applyLocale) {
    steps_.applyLocale = [](const std::optional<QString>& code) { AppShell::localeNotifier().set(code); };
  }
  backgroundPromise_ = std::make_shared<QPromise<void>>();
  backgroundDone_ = backgroundPromise_->future();
}

AppStartup::~AppStartup() = default;

QFuture<void> AppStartup::run() {
  runPromise_ = std::make_shared<QPromise<void>>();
  runPromise_->start();
  QFuture<void> result = runPromise_->future();
  Steps& s = steps_;
  // Each lambda reaches steps_ through a reference, so this object must outlive the chain; the
  // store opens first and the window comes last.
  sequence_ = {
      [&s] { return s.initStore(); },
      [&s] { return syncStep(s.initPaths); },
      [&s] { return s.initSecurity(); },
      [&s] { return syncStep(s.migratePeerIp); },
      [&s] { return syncStep([&s] { s.applyThemeMode(s.readThemeMode()); }); },
      [&s] {
        return syncStep([&s] {
          // Only a stored language is set; otherwise the system language is followed.
          if (const std::optional<QString> code = s.readLocale()) s.applyLocale(code);
        });
      },
      [&s] { return syncStep(s.initBindings); },
      [this] { return syncStep([this] { rootView_ = steps_.startRootView(); }); },
  };
  runStep(0);
  return result;
}

void AppStartup::runStep(size_t index) {
  // Reached only after every foreground step has succeeded; for example, with eight steps, index 8
  // starts the background group and then completes run()'s future.
  if (index == sequence_.size()) {
    startBackground();
    runPromise_->finish();
    return;
  }
  // An error ends the chain here, so neither the later steps nor the background group run.
  Futures::whenFinished(Futures::guarded(sequence_[index]), this, [this, index](std::exception_ptr error) {
    if (error) {
      runPromise_->setException(error);
      runPromise_->finish();
      return;
    }
    runStep(index + 1);
  });
}

void AppStartup::startBackground() {
  backgroundPromise_->start();
  std::vector<QFuture<void>> members;
  members.push_back(Futures::guarded(steps_.signInSilently));
  members.push_back(Futures::guarded(steps_.checkForUpdate));
  members.push_back(Futures::guarded(steps_.initLinkPreviews));
  bool meshWanted = false;
  // A throw from either check becomes a failed member, so the group still finishes and logs the
  // error.
  try {
    meshWanted = steps_.bridgeLoaded() && steps_.tailscaleEnabled();
  } catch (...) {
    members.push_back(Futures::failed(std::current_exception()));
  }
  if (meshWanted) members.push_back(meshTask());

  struct Group {
    size_t pending = 0;
    std::exception_ptr firstError;
  };
  // The counter is shared by every callback; for example, four members count down 4, 3, 2, 1, and
  // only the callback that reaches zero logs the result and finishes the promise.
  auto group = std::make_shared<Group>();
  group->pending = members.size();
  for (QFuture<void>& member : members) {
    Futures::whenFinished(member, this, [this, group](std::exception_ptr error) {
      // Only the first error reported is kept for the log.
      if (error && !group->firstError) group->firstError = error;
      if (--group->pending > 0) return;
      if (group->firstError) {
        steps_.log(QStringLiteral("[main] background init error: ") + Futures::describe(group->firstError));
      } else if (steps_.signedInToGoogle()) {
        steps_.connectWebRtc();
      }
      backgroundPromise_->finish();
    });
  }
}

QFuture<void> AppStartup::meshTask() {
  return SyncStartup::runMeshTask(
      {steps_.storedAuthKey, steps_.obtainAuthKey, steps_.storeAuthKey, steps_.connectMesh, steps_.registerPeers}, this);
}

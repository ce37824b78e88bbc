/*
 * Brings the mesh node up at startup and keeps sync following it. runMeshTask gets its steps as
 * replaceable functions. It uses the stored auth key when there is one, or else obtains and stores
 * a new key, then connects the mesh and registers the server's peers. It finishes one promise,
 * either with the first failure after a key exists or with success. refresh registers peers again
 * and runs a sync pass while the mesh is connected, and followMesh calls refresh each time the
 * status becomes connected.
 */
#include "core/sync/sync_startup.h"

#include <QPromise>
#include <memory>

#include "core/base/futures.h"
#include "core/server/tailscale_auth_service.h"
#include "core/store/boxwell_service.h"
#include "core/sync/mesh/tailscale_service.h"
#include "core/sync/sync_service.h"

namespace {

// This object is never deleted and lives on the thread that first calls uiContext(). The
// continuations below run in its context.
QObject* uiContext() {
  static QObject* o = new QObject;
  return o;
}

}  // namespace

SyncStartup::MeshSteps SyncStartup::defaultMeshSteps() {
  MeshSteps s;
  s.storedAuthKey = [] { return BoxwellService::getTailscaleAuthKey(); };
  s.obtainAuthKey = [] { return TailscaleAuthService::obtainAuthKey(); };
  s.storeAuthKey = [](const QString& key) { return BoxwellService::setTailscaleAuthKey(key); };
  s.connectMesh = [](const QString& key) { return TailscaleService::connect(key); };
  s.registerPeers = [] { return TailscaleAuthService::autoRegisterPeers().then([](int) {}); };
  return s;
}

QFuture<void> SyncStartup::runMeshTask(const MeshSteps& steps, QObject* context) {
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  QFuture<void> result = promise->future();
  // The exception is set before finish, so a caller awaiting the result gets the exception
  // rethrown.
  auto fail = [promise](std::exception_ptr e) {
    promise->setException(e);
    promise->finish();
  };
  // Brings the node up with `key`, then registers the peers the server knows.
  auto bringUp = [steps, context, promise, fail](const QString& key) {
    Futures::whenFinished(Futures::guarded([&] { return steps.connectMesh(key); }), context,
                          [steps, context, promise, fail](std::exception_ptr error) {
                            // A failed connection fails the task, and registration is never
                            // attempted.
                            if (error) return fail(error);
                            Futures::whenFinished(Futures::guarded([&] { return steps.registerPeers(); }), context,
                                                  [promise, fail](std::exception_ptr e) {
                                                    if (e) return fail(e);
                                                    promise->finish();
                                                  });
                          });
  };

  std::optional<QString> stored;
  try {
    stored = steps.storedAuthKey();
  } catch (...) {
    fail(std::current_exception());
    return result;
  }
  // An empty stored key counts as none, so a new one is obtained.
  if (stored && !stored->isEmpty()) {
    bringUp(*stored);
    return result;
  }
  // No key yet: obtain one and store it. Either failing ends the task quietly.
  QFuture<QString> obtained = Futures::guarded([&] { return steps.obtainAuthKey(); });
  obtained.then(context, [steps, context, promise, bringUp](QFuture<QString> f) {
    try {
      f.waitForFinished();
    } catch (...) {
      promise->finish();
      return;
    }
    // A cancelled future, or one with no result, also ends the task without an exception, as does
    // a failure to store the key.
    if (f.isCanceled() || f.resultCount() == 0) {
      promise->finish();
      return;
    }
    const QString key = f.result();
    Futures::whenFinished(Futures::guarded([&] { return steps.storeAuthKey(key); }), context,
                          [promise, bringUp, key](std::exception_ptr error) {
                            if (error) {
                              promise->finish();
                              return;
                            }
                            bringUp(key);
                          });
  });
  return result;
}

QFuture<void> SyncStartup::refresh() {
  if (TailscaleService::statusNotifier().value() != TailscaleStatus::connected) return Futures::ready();
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  QFuture<void> done = promise->future();
  Futures::whenFinished(Futures::guarded([] { return TailscaleAuthService::autoRegisterPeers(); }), uiContext(),
                        [promise](std::exception_ptr) {
                          Futures::whenFinished(SyncService::triggerSync(), uiContext(),
                                                [promise](std::exception_ptr) { promise->finish(); });
                        });
  return done;
}

void SyncStartup::followMesh() {
  // The connection is made only once, however often this is called, so each status change leads to
  // at most one refresh.
  static bool following = false;
  if (following) return;
  following = true;
  QObject::connect(&TailscaleService::statusNotifier(), &ObservableBase::changed, uiContext(), [] {
    if (TailscaleService::statusNotifier().value() == TailscaleStatus::connected) refresh();
  });
}

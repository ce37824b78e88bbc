/*
 * Runs the life cycle of a single mesh node on the UI thread. All shared state lives in one
 * MeshState, and a generation counter, raised by each connect and disconnect, lets a late
 * continuation see that it no longer owns the outcome. Blocking bridge calls run in QtConcurrent
 * workers that each load their own binding from the stored library path, and their results come
 * back through uiContext(). Outcomes are published through three observables rather than thrown.
 */
#include "core/sync/mesh/tailscale_service.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QtConcurrent/QtConcurrentRun>
#include <memory>
#include <stdexcept>

#include "core/base/crypto.h"
#include "core/base/futures.h"
#include "core/server/api_config.h"
#include "core/store/boxwell_service.h"
#include "core/store/path_service.h"
#include "core/sync/sync_service.h"

namespace {

struct MeshState {
  std::unique_ptr<TailscaleFFI> bridge;
  QString libraryPath;
  int64_t node = 0;
  quint64 generation = 0;  // raised by every connect and disconnect
  QString stateFolder;
};

MeshState& mesh() {
  static MeshState s;
  return s;
}

QObject* uiContext() {
  // Continuations attached with this object as context run on the thread it lives on, which is the
  // thread that first calls this.
  static QObject* o = new QObject;
  return o;
}

void log(const QString& line) { qDebug().noquote() << line; }

// Closes `node` in a worker of its own after stopping the listener and a short pause. Never fails.
QFuture<void> shutDown(int64_t node) {
  // The listener is stopped before the pause and the close are scheduled.
  SyncService::stopListener();
  const QString path = mesh().libraryPath;
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  QFuture<void> done = promise->future();
  // The delay's outcome is ignored, and the promise is finished without an exception even when the
  // worker cannot bind the library or tsClose throws, so callers waiting on a shutdown always
  // continue.
  Futures::whenFinished(Futures::delay(200), uiContext(), [path, node, promise](std::exception_ptr) {
    QFuture<void> closing = QtConcurrent::run([path, node] {
      QString error;
      auto own = TailscaleFFI::create(path, &error);
      if (!own) throw std::runtime_error(error.toStdString());
      own->tsClose(node);
    });
    Futures::whenFinished(closing, uiContext(), [promise](std::exception_ptr e) {
      if (e) log(QStringLiteral("[TailscaleService] tsClose error: ") + Futures::describe(e));
      promise->finish();
    });
  });
  return done;
}

// Brings `node` up in a worker of its own: "ok:" + addresses or "error:" + the library's text.
QFuture<QString> bringUp(int64_t node) {
  const QString path = mesh().libraryPath;
  return QtConcurrent::run([path, node]() -> QString {
    QString error;
    auto own = TailscaleFFI::create(path, &error);
    // A binding failure becomes the future's exception, which connect() turns into an error
    // status.
    if (!own) throw std::runtime_error(error.toStdString());
    // tsUp returning 0 counts as success; any other value is reported with the node's error text.
    if (own->tsUp(node) == 0) return QStringLiteral("ok:") + own->getIPs(node);
    return QStringLiteral("error:") + own->getError(node);
  });
}

}  // namespace

void TailscaleService::initBindings() { initBindings(TailscaleFFI::resolveLibPath()); }

void TailscaleService::initBindings(const QString& libraryPath) {
  MeshState& s = mesh();
  s.libraryPath = libraryPath;
  QString error;
  s.bridge = TailscaleFFI::create(libraryPath, &error);
  if (!s.bridge) log(QStringLiteral("[TailscaleService] Failed to load dylib: ") + error);
}

TailscaleFFI* TailscaleService::bridge() { return mesh().bridge.get(); }
QString TailscaleService::libraryPath() { return mesh().libraryPath; }
int64_t TailscaleService::nodeHandle() { return mesh().node; }

Observable<TailscaleStatus>& TailscaleService::statusNotifier() {
  static auto* n = new Observable<TailscaleStatus>(TailscaleStatus::disconnected);
  return *n;
}

Observable<std::optional<QString>>& TailscaleService::ipNotifier() {
  static auto* n = new Observable<std::optional<QString>>(std::nullopt);
  return *n;
}

Observable<std::optional<QString>>& TailscaleService::errorNotifier() {
  static auto* n = new Observable<std::optional<QString>>(std::nullopt);
  return *n;
}

QString TailscaleService::hostnameFor(const QString& deviceId) {
  QString compact = deviceId;
  compact.remove(QLatin1Char('-'));
  // Example: device id "1a2b3c4d-5e6f-..." loses its dashes and keeps "1a2b3c4d", giving
  // "tavio-linux-1a2b3c4d-prod"; an id shorter than 8 characters is used whole.
  return QStringLiteral("tavio-") + QLatin1String(kPlatform) + QLatin1Char('-') + compact.left(8) +
         QStringLiteral("-prod");
}

QString TailscaleService::hostname() { return hostnameFor(BoxwellService::getDeviceId()); }

void TailscaleService::setStateFolder(const QString& folder) { mesh().stateFolder = folder; }
QString TailscaleService::stateFolder() {
  const QString& set = mesh().stateFolder;
  return set.isEmpty() ? PathService::basePath() + QStringLiteral("/tailscale_state") : set;
}

QFuture<void> TailscaleService::connect(const QString& authKey) {
  MeshState& s = mesh();
  if (!s.bridge) return Futures::ready();
  statusNotifier().set(TailscaleStatus::connecting);
  errorNotifier().set(std::nullopt);

  // A node left by an earlier call (up or failed) is shut down before the next one is made.
  QFuture<void> before = Futures::ready();
  if (s.node != 0) {
    const int64_t previous = s.node;
    s.node = 0;
    ipNotifier().set(std::nullopt);
    // The handle is cleared before shutdown starts, so a pending bring-up of that node sees it
    // replaced and leaves it alone.
    before = shutDown(previous);
  }

  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  QFuture<void> result = promise->future();
  // One shared copy of the key lets every path below wipe it, whether the node is made or the call
  // is abandoned.
  auto key = std::make_shared<QString>(authKey);
  // Raising the generation makes any earlier connect still waiting on its shutdown give up when it
  // resumes.
  const quint64 generation = ++s.generation;
  Futures::whenFinished(before, uiContext(), [promise, key, generation](std::exception_ptr) {
    MeshState& m = mesh();
    if (!m.bridge || m.generation != generation) {
      // A disconnect or another connect came in meanwhile; that call decides.
      Crypto::wipe(*key);
      promise->finish();
      return;
    }
    const QString folder = stateFolder();
    // The folder gets owner-only read, write and search permissions. Failing either step is the
    // one case where the returned future carries an exception.
    if (!QDir().mkpath(folder) ||
        !QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
      Crypto::wipe(*key);
      const QString message = QStringLiteral("Cannot create the mesh state folder ") + folder;
      errorNotifier().set(message);
      statusNotifier().set(TailscaleStatus::error);
      promise->setException(std::make_exception_ptr(std::runtime_error(message.toStdString())));
      promise->finish();
      return;
    }
    const int64_t node = m.bridge->tsNew();
    // The node is recorded before bring-up so that a disconnect during it can find and close it.
    m.node = node;
    m.bridge->setDir(node, folder);
    m.bridge->setHostname(node, hostname());
    m.bridge->setControlURL(node, ApiConfig::controlUrl());
    m.bridge->setAuthKey(node, *key);
    Crypto::wipe(*key);

    bringUp(node).then(uiContext(), [promise, node](QFuture<QString> f) {
      // Comparing handles covers both a disconnect, which zeroes the node, and a later connect,
      // which replaces it.
      if (mesh().node != node) {
        // Disconnected or replaced while coming up: whoever did that closes it.
        promise->finish();
        return;
      }
      QString text;
      try {
        text = f.result();
      } catch (const std::exception& e) {
        errorNotifier().set(QString::fromUtf8(e.what()));
        statusNotifier().set(TailscaleStatus::error);
        promise->finish();
        return;
      }
      if (text.startsWith(QStringLiteral("ok:"))) {
        // mid(3) and mid(6) drop the "ok:" and "error:" prefixes; an empty address list is
        // published as none.
        const QString ips = text.mid(3);
        ipNotifier().set(ips.isEmpty() ? std::nullopt : std::optional<QString>(ips));
        statusNotifier().set(TailscaleStatus::connected);
        SyncService::startListener();
      } else {
        errorNotifier().set(text.mid(6));
        statusNotifier().set(TailscaleStatus::error);
      }
      promise->finish();
    });
  });
  return result;
}

QFuture<void> TailscaleService::disconnect() {
  MeshState& s = mesh();
  if (!s.bridge || s.node == 0) return Futures::ready();
  const int64_t node = s.node;
  s.node = 0;
  // Raising the generation makes a connect still waiting on an earlier shutdown abandon its node
  // setup.
  ++s.generation;
  ipNotifier().set(std::nullopt);
  errorNotifier().set(std::nullopt);
  statusNotifier().set(TailscaleStatus::disconnected);
  return shutDown(node);
}

void TailscaleService::resetForTest() {
  MeshState& s = mesh();
  s.bridge.reset();
  s.libraryPath.clear();
  s.node = 0;
  s.stateFolder.clear();
  statusNotifier().set(TailscaleStatus::disconnected);
  ipNotifier().set(std::nullopt);
  errorNotifier().set(std::nullopt);
}

#include "core/sync/mesh/tailscale_service.h"

#include <QDebug>
#include <QDir>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>
#include <stdexcept>

#include "core/base/futures.h"

namespace {

struct MeshState {
  std::unique_ptr<TailscaleFFI> bridge;
  QString libraryPath;
  int64_t node = 0;
  QString stateFolder;
  QString hostname = QStringLiteral("tavio");
  QString controlUrl;
};

MeshState& mesh() {
  static MeshState s;
  return s;
}

QObject* uiContext() {
  static QObject* o = new QObject;
  return o;
}

}  // namespace

void TailscaleService::initBindings() { initBindings(TailscaleFFI::resolveLibPath()); }

void TailscaleService::initBindings(const QString& libraryPath) {
  MeshState& s = mesh();
  s.libraryPath = libraryPath;
  QString error;
  s.bridge = TailscaleFFI::create(libraryPath, &error);
  if (!s.bridge) qDebug().noquote() << QStringLiteral("[TailscaleService] Failed to load dylib: ") + error;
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

void TailscaleService::setStateFolder(const QString& folder) { mesh().stateFolder = folder; }
void TailscaleService::setHostname(const QString& name) { mesh().hostname = name; }
void TailscaleService::setControlUrl(const QString& url) { mesh().controlUrl = url; }

QFuture<void> TailscaleService::connect(const QString& authKey) {
  MeshState& s = mesh();
  if (!s.bridge) return Futures::ready();
  statusNotifier().set(TailscaleStatus::connecting);
  QString folder = s.stateFolder;
  if (folder.isEmpty()) {
    folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/tailscale_state");
  }
  if (!QDir().mkpath(folder)) {
    statusNotifier().set(TailscaleStatus::error);
    return Futures::failedWith(std::runtime_error(("Cannot create " + folder).toStdString()));
  }
  QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  const int64_t node = s.bridge->tsNew();
  s.bridge->setDir(node, folder);
  s.bridge->setHostname(node, s.hostname);
  if (!s.controlUrl.isEmpty()) s.bridge->setControlURL(node, s.controlUrl);
  s.bridge->setAuthKey(node, authKey);

  const QString path = s.libraryPath;
  // Up blocks until the node is up or failed: it runs in a worker with a binding of its own.
  QFuture<int32_t> up = QtConcurrent::run([path, node]() -> int32_t {
    QString error;
    auto worker = TailscaleFFI::create(path, &error);
    if (!worker) return -1;
    return worker->tsUp(node);
  });
  return up.then(uiContext(), [node](int32_t result) {
    MeshState& m = mesh();
    if (!m.bridge) return;
    if (result == 0) {
      m.node = node;
      ipNotifier().set(m.bridge->getIPs(node));
      errorNotifier().set(std::nullopt);
      statusNotifier().set(TailscaleStatus::connected);
    } else {
      const QString message = m.bridge->errMsg(node);
      errorNotifier().set(message.isEmpty() ? QStringLiteral("Tailscale_Up failed") : message);
      statusNotifier().set(TailscaleStatus::error);
    }
  });
}

QFuture<void> TailscaleService::disconnect() {
  MeshState& s = mesh();
  if (!s.bridge || s.node == 0) return Futures::ready();
  const int64_t node = s.node;
  s.node = 0;
  ipNotifier().set(std::nullopt);
  errorNotifier().set(std::nullopt);
  statusNotifier().set(TailscaleStatus::disconnected);
  const QString path = s.libraryPath;
  return Futures::delay(200)
      .then(uiContext(),
            [path, node] {
              return QtConcurrent::run([path, node] {
                QString error;
                auto worker = TailscaleFFI::create(path, &error);
                if (!worker) throw std::runtime_error(error.toStdString());
                worker->tsClose(node);
              });
            })
      .unwrap()
      .onFailed(uiContext(), [](const std::exception& e) {
        qDebug().noquote() << QStringLiteral("[TailscaleService] tsClose error: ") + QString::fromUtf8(e.what());
      });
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

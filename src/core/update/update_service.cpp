#include "core/update/update_service.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QFile>
#include <QProcess>

#include "core/store/boxwell_service.h"
#include "core/base/futures.h"

namespace {

struct UpdateState {
  bool checking = false;
  QString installerPath;
  std::function<bool(const QString&, const QStringList&)> starter;
  std::function<void()> exiter;
};

UpdateState& state() {
  static UpdateState s;
  return s;
}

QString sha256Of(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  QCryptographicHash hash(QCryptographicHash::Sha256);
  if (!hash.addData(&f)) return {};
  return QString::fromLatin1(hash.result().toHex());
}

}  // namespace

Observable<std::optional<UpdateInfo>>& UpdateService::updateReady() {
  static auto* n = new Observable<std::optional<UpdateInfo>>(std::nullopt);
  return *n;
}

QFuture<void> UpdateService::checkForUpdate() {
  UpdateState& s = state();
  if (s.checking) return Futures::ready();
  // No manifest address is configured yet: nothing to ask, nothing found.
  return Futures::ready();
}

QFuture<void> UpdateService::skipVersion(const QString& version) {
  try {
    BoxwellService::setSkippedVersion(version);
  } catch (...) {
    return Futures::failed(std::current_exception());
  }
  updateReady().set(std::nullopt);
  return Futures::ready();
}

QFuture<void> UpdateService::installUpdate() {
  UpdateState& s = state();
  const std::optional<UpdateInfo> info = updateReady().value();
  if (!info || s.installerPath.isEmpty() || !QFile::exists(s.installerPath)) return Futures::ready();
  // The installer was checked when it was downloaded; check it again, as the file may have been
  // replaced since, and never start code that does not match the manifest's hash.
  if (sha256Of(s.installerPath).compare(info->sha256, Qt::CaseInsensitive) != 0 || info->sha256.isEmpty()) {
    qDebug().noquote() << QStringLiteral("[UpdateService] installUpdate error: installer does not match its SHA-256");
    return Futures::ready();
  }
  const QStringList args{QStringLiteral("/SILENT"), QStringLiteral("/CLOSEAPPLICATIONS"),
                         QStringLiteral("/RESTARTAPPLICATIONS")};
  const bool started = s.starter ? s.starter(s.installerPath, args) : QProcess::startDetached(s.installerPath, args);
  if (!started) {
    qDebug().noquote() << QStringLiteral("[UpdateService] installUpdate error: cannot start ") + s.installerPath;
    return Futures::ready();
  }
  if (s.exiter) {
    s.exiter();
  } else {
    QCoreApplication::exit(0);
  }
  return Futures::ready();
}

void UpdateService::setReadyForTest(const UpdateInfo& info, const QString& installerPath) {
  state().installerPath = installerPath;
  updateReady().set(info);
}

void UpdateService::setProcessStarterForTest(std::function<bool(const QString&, const QStringList&)> starter) {
  state().starter = std::move(starter);
}

void UpdateService::setExiterForTest(std::function<void()> exiter) { state().exiter = std::move(exiter); }

void UpdateService::resetForTest() {
  UpdateState& s = state();
  s = UpdateState{};
  updateReady().set(std::nullopt);
}

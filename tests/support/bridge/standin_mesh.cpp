#include "support/bridge/standin_mesh.h"

#include <QCoreApplication>

StandinMesh::StandinMesh() {
  started_ = control_.start();
  bridge_ = TailscaleFFI::create(libraryPath(), &error_);
}

QString StandinMesh::libraryPath() {
  return QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(TailscaleFFI::kLibraryFileName);
}

QString StandinMesh::authKeyOf(const QString& account) {
  const QString key = QStringLiteral("tskey-auth-") + account;
  control_.registry().addAuthKey(key, account);
  return key;
}

int64_t StandinMesh::upNode(const QString& account) {
  const int64_t node = bridge_->tsNew();
  bridge_->setDir(node, states_.filePath(QStringLiteral("node%1").arg(++nodes_)));
  bridge_->setHostname(node, QStringLiteral("test-node-%1").arg(nodes_));
  bridge_->setControlURL(node, control_.url());
  bridge_->setAuthKey(node, authKeyOf(account));
  return bridge_->tsUp(node) == 0 ? node : 0;
}

QString StandinMesh::addressOf(int64_t node) { return bridge_->getIPs(node).section(QLatin1Char(','), 0, 0); }

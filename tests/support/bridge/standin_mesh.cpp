#include "support/bridge/standin_mesh.h"

#include <QCoreApplication>
#include <QTest>
#include <future>

StandinMesh::StandinMesh() : registry_(server_) {
  // ok() reports this result together with the library load; the constructor itself does not fail.
  listening_ = server_.listen();
  bridge_ = TailscaleFFI::create(libraryPath(), &error_);
}

QString StandinMesh::libraryPath() {
  return QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(TailscaleFFI::kLibraryFileName);
}

QString StandinMesh::controlUrl() const { return server_.baseUrl() + QLatin1String(DeviceRegistry::kControlPath); }

QString StandinMesh::authKeyOf(const QString& account) {
  auto it = keys_.find(account);
  // Each account gets one key, issued on first use and reused after that.
  if (it == keys_.end()) it = keys_.insert(account, registry_.issueKey(account));
  return *it;
}

int32_t StandinMesh::up(int64_t node) {
  TailscaleFFI* b = bridge_.get();
  // Up blocks until the control server answers, and that server runs on this thread's event loop.
  // Up therefore runs on another thread while this one keeps the loop going.
  auto result = std::async(std::launch::async, [b, node] { return b->tsUp(node); });
  // The loop is spun for up to 15 s; if Up is still busy after that, get blocks until it returns.
  QTest::qWaitFor([&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 15000);
  return result.get();
}

int64_t StandinMesh::upNode(const QString& account) {
  const int64_t node = bridge_->tsNew();
  // The counter starts at 1, so the first node uses folder node1 and hostname test-node-1.
  bridge_->setDir(node, states_.filePath(QStringLiteral("node%1").arg(++nodes_)));
  bridge_->setHostname(node, QStringLiteral("test-node-%1").arg(nodes_));
  bridge_->setControlURL(node, controlUrl());
  bridge_->setAuthKey(node, authKeyOf(account));
  return up(node) == 0 ? node : 0;
}

// GetIPs gives v4,v6, so the part before the first comma is the IPv4 address. It is empty when the
// node is not up.
QString StandinMesh::addressOf(int64_t node) { return bridge_->getIPs(node).section(QLatin1Char(','), 0, 0); }

QString StandinMesh::registeredAddress(const QString& account, const QString& hostname) const {
  for (const DeviceRegistry::Node& n : registry_.nodes(account)) {
    if (n.name == hostname && !n.ipAddresses.isEmpty()) return n.ipAddresses.first();
  }
  return {};
}

#pragma once

#include <QString>
#include <QTemporaryDir>
#include <memory>

#include "core/sync/mesh/tailscale_ffi.h"
#include "support/app_server/app_server.h"
#include "support/app_server/device_registry.h"

// The stand-in mesh for a test: the app-server stand-in with its control endpoint (on this
// thread's event loop), a binding of the stand-in bridge library (the copy beside the test
// executable) and nodes brought up with state folders of their own.
class StandinMesh {
 public:
  StandinMesh();

  // The stand-in library beside the running executable.
  static QString libraryPath();

  bool ok() const { return bridge_ != nullptr && listening_; }
  QString loadError() const { return error_; }

  TailscaleFFI& bridge() { return *bridge_; }
  AppServer& server() { return server_; }
  DeviceRegistry& registry() { return registry_; }
  // The control address a node is given.
  QString controlUrl() const;

  // An auth key of `account` (one per account).
  QString authKeyOf(const QString& account);
  // Runs the bridge's Up for `node` while this thread's event loop serves the control endpoint.
  int32_t up(int64_t node);
  // A node of `account` brought up; 0 when Up failed.
  int64_t upNode(const QString& account = QStringLiteral("acct-a"));
  // The node's IPv4 mesh address.
  QString addressOf(int64_t node);
  // The first address the registry holds for the node of `account` named `hostname`.
  QString registeredAddress(const QString& account, const QString& hostname) const;

 private:
  AppServer server_;
  DeviceRegistry registry_;
  bool listening_ = false;
  std::unique_ptr<TailscaleFFI> bridge_;
  QString error_;
  QTemporaryDir states_;
  QHash<QString, QString> keys_;
  int nodes_ = 0;
};

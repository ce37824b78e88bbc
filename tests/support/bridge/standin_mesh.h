#pragma once

#include <QString>
#include <QTemporaryDir>
#include <memory>

#include "core/sync/mesh/tailscale_ffi.h"
#include "support/bridge/bridge_control_server.h"

// The stand-in mesh for a test: its control server, a binding of the stand-in bridge library
// (the copy beside the test executable) and nodes brought up with state folders of their own.
class StandinMesh {
 public:
  StandinMesh();

  // The stand-in library beside the running executable.
  static QString libraryPath();

  bool ok() const { return bridge_ != nullptr && started_; }
  QString loadError() const { return error_; }

  TailscaleFFI& bridge() { return *bridge_; }
  BridgeControlServer& control() { return control_; }

  // A registered auth key of `account` (made on first use).
  QString authKeyOf(const QString& account);
  // A node of `account` brought up; 0 when Up failed.
  int64_t upNode(const QString& account = QStringLiteral("acct-a"));
  // The node's IPv4 mesh address.
  QString addressOf(int64_t node);

 private:
  BridgeControlServer control_;
  bool started_ = false;
  std::unique_ptr<TailscaleFFI> bridge_;
  QString error_;
  QTemporaryDir states_;
  int nodes_ = 0;
};

#pragma once

#include <QString>
#include <atomic>
#include <thread>

#include "support/bridge/mesh_control_registry.h"

// The control endpoint that the stand-in bridge's Up registers with: HTTP on 127.0.0.1 (port
// chosen by the system), served on a thread of its own, so that a test may call the bridge's
// blocking functions from any thread, its main thread included.
class BridgeControlServer {
 public:
  BridgeControlServer();
  ~BridgeControlServer();
  BridgeControlServer(const BridgeControlServer&) = delete;
  BridgeControlServer& operator=(const BridgeControlServer&) = delete;

  bool start();
  quint16 port() const { return port_; }
  // The address to give a node as its control server.
  QString url() const;

  MeshControlRegistry& registry() { return registry_; }

 private:
  void serve();
  void answer(int fd);

  MeshControlRegistry registry_;
  int listenFd_ = -1;
  int wake_[2] = {-1, -1};
  quint16 port_ = 0;
  std::thread thread_;
};

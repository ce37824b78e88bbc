#pragma once

#include <QFuture>
#include <QString>
#include <cstdint>
#include <optional>

#include "core/base/observable.h"
#include "core/sync/mesh/tailscale_ffi.h"

enum class TailscaleStatus { disconnected, connecting, connected, error };

// The mesh node: loads the bridge library at start-up, brings the node up and shuts it down,
// and publishes its state. Static members only; UI thread. The library's blocking calls (Up,
// Close) run in short-lived workers that bind the library for themselves.
class TailscaleService {
 public:
  // The name this platform goes by in host names and wherever a peer is told the platform.
  static constexpr const char* kPlatform = "linux";

  // Loads the bridge library into bridge(). On failure writes the debug line
  // "[TailscaleService] Failed to load dylib: " + error and leaves bridge() empty. Never fails.
  static void initBindings();
  static void initBindings(const QString& libraryPath);

  // The UI side's binding, or null when the library did not load.
  static TailscaleFFI* bridge();
  // Where the library was loaded from; workers bind the same file.
  static QString libraryPath();

  // The current node, 0 when there is none.
  static int64_t nodeHandle();

  static Observable<TailscaleStatus>& statusNotifier();
  static Observable<std::optional<QString>>& ipNotifier();
  static Observable<std::optional<QString>>& errorNotifier();

  // Shuts down the node left by an earlier call (if any), then makes a new node with its state
  // folder, host name, control address (ApiConfig::controlUrl) and `authKey`, and brings it up in a short-lived worker.
  // Completes when the node is up or has failed; the outcome is published (status, addresses,
  // error), never thrown. Only a state folder that cannot be made fails the call (and sets the
  // status to error). On success the sync listener starts. Does nothing without bridge().
  static QFuture<void> connect(const QString& authKey);

  // Forgets the node and publishes disconnected at once, stops the sync listener, waits 200 ms
  // and closes the node in a short-lived worker (a close error is logged, not passed on). Does
  // nothing without bridge() or a node.
  static QFuture<void> disconnect();

  // "tavio-linux-" + the first 8 characters of the device id without "-" + "-prod".
  static QString hostname();
  static QString hostnameFor(const QString& deviceId);

  // The node's state folder; by default "tailscale_state" in the data folder.
  static void setStateFolder(const QString& folder);
  static QString stateFolder();

  static void resetForTest();
};

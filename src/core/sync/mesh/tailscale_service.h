#pragma once

#include <QFuture>
#include <QString>
#include <cstdint>
#include <optional>

#include "core/sync/mesh/tailscale_ffi.h"
#include "core/base/observable.h"

enum class TailscaleStatus { disconnected, connecting, connected, error };

// The mesh node: loads the bridge library at start-up, brings the node up and shuts it down,
// and publishes its state. Static members only; UI thread.
class TailscaleService {
 public:
  // Loads the bridge library into bridge(). On failure writes the debug line
  // "[TailscaleService] Failed to load dylib: " + error and leaves bridge() empty. Never fails.
  static void initBindings();
  static void initBindings(const QString& libraryPath);

  // The UI side's binding, or null when the library did not load.
  static TailscaleFFI* bridge();
  static QString libraryPath();

  // The current node, 0 when there is none.
  static int64_t nodeHandle();

  static Observable<TailscaleStatus>& statusNotifier();
  static Observable<std::optional<QString>>& ipNotifier();
  static Observable<std::optional<QString>>& errorNotifier();

  // Configures a node with `authKey` and brings it up in a short-lived worker. Does nothing
  // without bridge(). A failure to bring it up sets the status to error (not a failure of the
  // call); a failure to create the state folder fails the call.
  static QFuture<void> connect(const QString& authKey);

  // Forgets the node, sets the status to disconnected, waits 200 ms and closes the node in a
  // short-lived worker (a close error is logged, not passed on). Does nothing unless bridge()
  // is present and a node is up.
  static QFuture<void> disconnect();

  // The node's state folder ("tailscale_state" in the data folder) and the names it joins with.
  static void setStateFolder(const QString& folder);
  static void setHostname(const QString& name);
  static void setControlUrl(const QString& url);

  static void resetForTest();
};

#pragma once

#include <QString>
#include <QThread>
#include <QVariantMap>
#include <cstdint>
#include <memory>
#include <mutex>

#include "core/sync/mesh/tailscale_ffi.h"
#include "core/sync/workers/sync_conversation.h"
#include "core/sync/workers/sync_peer_allow_list.h"

// A sync worker: a thread that owns its bridge binding and its connections and posts what it
// learns to the UI side through `posted` (queued to the receiver's thread). Only handles and
// texts (and the snapshot copy) are handed to it.
class SyncWorker : public QThread {
  Q_OBJECT
 public:
  using QThread::QThread;

 signals:
  void posted(const QVariantMap& message);

 protected:
  void post(const QVariantMap& message) { emit posted(message); }
};

// The snapshot a listener answers from, replaced by the UI side after every completed sync; the
// listener takes the latest one when a conversation begins. Thread-safe.
class SyncSnapshotSlot {
 public:
  void set(std::shared_ptr<const SyncSnapshot> snapshot);
  std::shared_ptr<const SyncSnapshot> get() const;

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const SyncSnapshot> snapshot_;
};

// One while the mesh node is up: listens on the sync port, serves one connection at a time (only
// from a stored peer's address), answers ping with pong and takes the responder side of a
// syncRequest. Ends when the listener handle is closed.
class SyncListenerWorker : public SyncWorker {
  Q_OBJECT
 public:
  struct Args {
    QString libraryPath;
    int64_t nodeHandle = 0;
    SyncSnapshot snapshot;  // answered from unless `latest` holds one
    QString deviceId;
    QString deviceName;
    std::shared_ptr<const SyncPeerAllowList> peers;
    std::shared_ptr<const SyncSnapshotSlot> latest = nullptr;
  };
  explicit SyncListenerWorker(Args args, QObject* parent = nullptr) : SyncWorker(parent), args_(std::move(args)) {}

  // Closes the listener (from any thread) and ends the worker once its conversation, if any, is
  // over; also when it has not begun listening yet.
  void stop();

 protected:
  void run() override;

 private:
  Args args_;
  std::mutex mutex_;
  int64_t listener_ = 0;
  bool stopped_ = false;
  std::unique_ptr<TailscaleFFI> stopper_;
};

// One per peer during a pass: dials the peer and takes the initiator side. Posts exactly one
// final message: "syncCompleted", "error" or "peer_offline".
class SyncClientWorker : public SyncWorker {
  Q_OBJECT
 public:
  struct Args {
    QString libraryPath;
    int64_t nodeHandle = 0;
    QString peerIp;
    SyncSnapshot snapshot;
  };
  explicit SyncClientWorker(Args args, QObject* parent = nullptr) : SyncWorker(parent), args_(std::move(args)) {}

 protected:
  void run() override;

 private:
  Args args_;
};

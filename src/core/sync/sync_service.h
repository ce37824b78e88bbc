#pragma once

#include <QFuture>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>

#include "core/base/observable.h"
#include "core/store/peer_device.h"
#include "core/sync/sync_models.h"

// Device sync with the user's other devices over the mesh network: the UI side of it. Static,
// UI thread only. Runs sync passes (one client worker per stored peer, one after another), keeps
// a listener worker while the mesh node is up, and applies what the workers post to the store,
// the media folders and the password data.
class SyncService {
 public:
  static Observable<SyncState>& syncStateNotifier();
  static Observable<std::optional<SyncProgress>>& progressNotifier();
  // "ok", "partial", "failed", or a failure's text; none before the first pass.
  static Observable<std::optional<QString>>& lastSyncResultNotifier();
  // Raised by one after every completed conversation (the main window rebuilds on it).
  static Observable<int>& syncCompletionCounter();
  static Observable<QList<PeerDevice>>& peerDevicesNotifier();

  // One pass with every stored peer while the mesh status is connected. A call during a pass
  // asks for exactly one more pass after it, however many calls come. Never fails.
  static QFuture<void> triggerSync();
  // Whether a pass is running (its state may already be back to idle after its first peer).
  static bool passInProgress();

  // Writes the memo's tombstone (with the current time), then triggerIfConnected().
  // Callers do not await it; a store failure fails the future.
  static QFuture<void> recordDeletion(const QString& memoId);

  // Starts triggerSync() without awaiting it when the mesh status is connected.
  static void triggerIfConnected();

  // Publishes the stored peers (and lets the listener serve exactly them).
  static void refreshPeerDevices();

  // The listener worker while the mesh node is up: started once the node is up (nothing when a
  // listener runs, the bridge is missing or there is no node), stopped before it goes down.
  static QFuture<void> startListener();
  static void stopListener();
  // Gives the listener a fresh snapshot of the store for its next conversation (a conversation
  // under way is never cut short); starts it again when it has ended.
  static void restartListener();
  static bool listenerRunning();

  // Applies one worker message. The result ends a client's conversation: "done", "peer_offline",
  // "error", or none for every other message.
  static std::optional<QString> handleWorkerMessage(const QVariantMap& message, bool fromListener);

  // Of the memos sharing an originId only the latest created (the greater id on a tie) stays;
  // the others are tombstoned and deleted.
  static void deduplicateByOriginId();

  // Password data from a peer is adopted only with a change time that parses and is at most this
  // far ahead of now.
  static constexpr qint64 kMaxPasswordChangeAheadSeconds = 24 * 60 * 60;

  static void resetForTest();
};

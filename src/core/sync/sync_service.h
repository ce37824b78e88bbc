#pragma once

#include <QFuture>
#include <QString>

#include "core/base/observable.h"

// Device sync with the user's other devices over the mesh network.
// Until the sync engine is built a pass has nothing to do; the operations keep their contracts.
class SyncService {
 public:
  // One outgoing sync pass with every stored peer when the mesh status is connected; nothing
  // otherwise. Failures never reach the caller.
  static QFuture<void> triggerSync();

  // Raised by one after every completed sync (the main window rebuilds on it).
  static Observable<int>& syncCompletionCounter();

  // Writes the memo's tombstone again with the current time, then triggerIfConnected().
  // Callers do not await it; a store failure fails the future.
  static QFuture<void> recordDeletion(const QString& memoId);

  // Starts triggerSync() without awaiting it when the mesh status is connected.
  static void triggerIfConnected();

  // The listener worker while the mesh node is up (started once the node is up, stopped before
  // it goes down).
  static QFuture<void> startListener();
  static void stopListener();

  static void resetForTest();
};

#include "core/sync/sync_service.h"

#include <QDebug>

#include "core/store/boxwell_service.h"
#include "core/sync/mesh/tailscale_service.h"
#include "core/base/futures.h"

Observable<int>& SyncService::syncCompletionCounter() {
  static auto* n = new Observable<int>(0);
  return *n;
}

QFuture<void> SyncService::triggerSync() {
  if (TailscaleService::statusNotifier().value() != TailscaleStatus::connected) return Futures::ready();
  return Futures::ready();
}

QFuture<void> SyncService::recordDeletion(const QString& memoId) {
  try {
    BoxwellService::addTombstone(memoId);
  } catch (...) {
    return Futures::failed(std::current_exception());
  }
  triggerIfConnected();
  return Futures::ready();
}

void SyncService::triggerIfConnected() {
  if (TailscaleService::statusNotifier().value() == TailscaleStatus::connected) triggerSync();
}

QFuture<void> SyncService::startListener() { return Futures::ready(); }

void SyncService::stopListener() {}

void SyncService::resetForTest() { syncCompletionCounter().set(0); }

#include "core/google/recurrence_service.h"

#include "core/store/boxwell_service.h"
#include "core/sync/sync_service.h"
#include "core/sync/mesh/tailscale_service.h"
#include "core/base/futures.h"

namespace {

void deleteOne(const QString& id) {
  BoxwellService::addTombstone(id);
  BoxwellService::deleteMemo(id);
  if (TailscaleService::statusNotifier().value() == TailscaleStatus::connected) SyncService::recordDeletion(id);
}

}  // namespace

QFuture<void> RecurrenceService::deleteThisOnly(const MemoPtr& memo) {
  try {
    deleteOne(memo->id);
  } catch (...) {
    return Futures::failed(std::current_exception());
  }
  return Futures::ready();
}

QFuture<void> RecurrenceService::deleteFutureRecurring(const MemoPtr& memo) {
  if (!memo->recurrenceGroupId) return deleteThisOnly(memo);
  const QString group = *memo->recurrenceGroupId;
  const DateTime from = memo->date;
  try {
    QStringList ids;
    for (const MemoPtr& m : BoxwellService::getAllMemos()) {
      if (m->recurrenceGroupId == group && !m->date.isBefore(from)) ids.push_back(m->id);
    }
    for (const QString& id : ids) deleteOne(id);
  } catch (...) {
    return Futures::failed(std::current_exception());
  }
  return Futures::ready();
}

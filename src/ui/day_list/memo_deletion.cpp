#include "ui/day_list/memo_deletion.h"

#include <QCoreApplication>
#include <memory>

#include "core/store/boxwell_service.h"
#include "core/google/google_calendar_service.h"
#include "core/google/recurrence_service.h"
#include "core/sync/sync_service.h"
#include "core/sync/mesh/tailscale_service.h"
#include "core/base/futures.h"

namespace {

// Continuations run on the UI thread, where the store is written. The application object is
// the context: a deletion goes on when the list that started it is gone.
QObject* uiContext() { return QCoreApplication::instance(); }

// Awaits the Google deletion of the memo's event (when it has one) and records its calendar
// tombstone; the future's value tells whether Google confirmed it.
QFuture<bool> deleteCalendarPart(const MemoPtr& memo, const MemoDeletion::Ops& ops,
                                 const std::optional<QString>& calendarId) {
  if (!calendarId) return Futures::ready(true);
  const QString eventId = *calendarId;
  QFuture<bool> google;
  try {
    google = ops.deleteCalendarEvent(eventId);
  } catch (...) {
    google = Futures::ready(false);
  }
  return google.then(uiContext(), [ops, eventId](QFuture<bool> f) {
    const bool deleted = Futures::resultOr(f, false);
    ops.addCalendarTombstone(eventId);  // a store failure fails the chain here
    return deleted;
  });
}

MemoDeletion::Result resultOf(const MemoPtr& memo, bool calendarDeleted) {
  MemoDeletion::Result r;
  r.calendarEventNotDeleted = memo->calendarEventId.has_value() && !calendarDeleted;
  return r;
}

}  // namespace

MemoDeletion::Ops MemoDeletion::Ops::live() {
  Ops ops;
  ops.deleteCalendarEvent = [](const QString& id) { return GoogleCalendarService::deleteEvent(id); };
  ops.addCalendarTombstone = [](const QString& id) { BoxwellService::addCalendarTombstone(id); };
  ops.addTombstone = [](const QString& id) { BoxwellService::addTombstone(id); };
  ops.deleteMemo = [](const QString& id) { BoxwellService::deleteMemo(id); };
  ops.meshConnected = [] { return TailscaleService::statusNotifier().value() == TailscaleStatus::connected; };
  ops.recordDeletion = [](const QString& id) { SyncService::recordDeletion(id); };
  ops.deleteThisOnly = [](const MemoPtr& m) { return RecurrenceService::deleteThisOnly(m); };
  ops.deleteFutureRecurring = [](const MemoPtr& m) { return RecurrenceService::deleteFutureRecurring(m); };
  ops.endCalendarSeries = [](const MemoPtr& m) { return GoogleCalendarService::endSeriesBefore(m); };
  return ops;
}

QFuture<MemoDeletion::Result> MemoDeletion::deleteMemo(const MemoPtr& memo, const Ops& ops) {
  return deleteCalendarPart(memo, ops, memo->calendarEventId).then(uiContext(), [memo, ops](bool calendarDeleted) {
    ops.addTombstone(memo->id);
    ops.deleteMemo(memo->id);
    if (ops.meshConnected()) ops.recordDeletion(memo->id);
    return resultOf(memo, calendarDeleted);
  });
}

QFuture<MemoDeletion::Result> MemoDeletion::deleteRecurring(const MemoPtr& memo, RecurringChoice choice,
                                                            const Ops& ops) {
  if (choice == RecurringChoice::thisAndFutureEvents) {
    // The calendar's series ends before this occurrence first, so that a later pull cannot
    // bring the deleted copies back; its outcome does not stop the local deletion.
    QFuture<bool> ending = Futures::ready(true);
    if (ops.endCalendarSeries && memo->calendarEventId) {
      try {
        ending = ops.endCalendarSeries(memo);
      } catch (...) {
        ending = Futures::ready(false);
      }
    }
    return ending
        .then(uiContext(),
              [memo, ops](QFuture<bool> f) {
                bool ended = false;
                try {
                  ended = f.result();
                } catch (...) {
                  ended = false;
                }
                auto result = std::make_shared<Result>(resultOf(memo, ended));
                return ops.deleteFutureRecurring(memo).then(uiContext(), [result] { return *result; });
              })
        .unwrap();
  }
  // One occurrence: its own instance on the calendar, never the whole series.
  return deleteCalendarPart(memo, ops, RecurrenceService::occurrenceEventId(*memo))
      .then(uiContext(), [memo, ops](bool calendarDeleted) {
    auto result = std::make_shared<Result>(resultOf(memo, calendarDeleted));
    return ops.deleteThisOnly(memo).then(uiContext(), [result] { return *result; });
  }).unwrap();
}

#pragma once

#include <QFuture>
#include <QString>
#include <functional>

#include "core/memos/memo.h"

// The steps of deleting a memo from the day list, in their fixed order, over operations that
// tests replace. Store steps run on the UI thread; a store failure fails the returned future
// and ends the deletion at that step.
class MemoDeletion {
 public:
  struct Ops {
    std::function<QFuture<bool>(const QString& eventId)> deleteCalendarEvent;
    std::function<void(const QString& eventId)> addCalendarTombstone;
    std::function<void(const QString& id)> addTombstone;
    std::function<void(const QString& id)> deleteMemo;
    std::function<bool()> meshConnected;
    std::function<void(const QString& id)> recordDeletion;  // started, not awaited
    std::function<QFuture<void>(const MemoPtr&)> deleteThisOnly;
    std::function<QFuture<void>(const MemoPtr&)> deleteFutureRecurring;
    // Ends the memo's series on the calendar before this occurrence (may be empty: skipped).
    std::function<QFuture<bool>(const MemoPtr&)> endCalendarSeries;

    // GoogleCalendarService, BoxwellService, TailscaleService, SyncService, RecurrenceService.
    static Ops live();
  };

  enum class RecurringChoice { thisEventOnly, thisAndFutureEvents };

  struct Result {
    // The memo mirrored a calendar event and Google Calendar did not confirm deleting it.
    bool calendarEventNotDeleted = false;
  };

  // A memo outside a series: its calendar event (the Google result does not stop the local
  // deletion) and calendar tombstone, its tombstone, the memo, then the sync notice when the
  // mesh is connected.
  static QFuture<Result> deleteMemo(const MemoPtr& memo, const Ops& ops = Ops::live());

  // A memo of a repeated series, after the user chose in the recurring delete dialog. "This
  // event only" deletes that occurrence on the calendar (its instance id), never the series;
  // "this and future events" ends the series on the calendar before it, then deletes locally.
  static QFuture<Result> deleteRecurring(const MemoPtr& memo, RecurringChoice choice, const Ops& ops = Ops::live());
};

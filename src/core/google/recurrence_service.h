#pragma once

#include <QFuture>

#include "core/memos/memo.h"

// Deleting memos of a repeated event series from the local store.
class RecurrenceService {
 public:
  // Tombstones and deletes the memo; when the mesh is connected, starts recording the deletion
  // for sync without awaiting it. Does not touch Google Calendar. A store failure fails the future.
  static QFuture<void> deleteThisOnly(const MemoPtr& memo);

  // Deletes, like deleteThisOnly, every stored memo of the memo's series (same
  // recurrenceGroupId) whose date is the memo's date or later; without a series, the memo alone.
  // Deletes no calendar event and records no calendar tombstone.
  static QFuture<void> deleteFutureRecurring(const MemoPtr& memo);
};

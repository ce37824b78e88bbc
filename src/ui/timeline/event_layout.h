#pragma once

#include <QList>

#include "core/memos/memo.h"

// Where one timed event sits on the timeline: its minutes of the day and its column inside the
// group of events that overlap it. Made afresh at every build, never stored.
struct EventLayout {
  MemoPtr memo;
  int startMinutes = 0;  // minute of the day of `timestamp`
  int endMinutes = 0;    // minute of the day of `eventEndTime`; start + 60 without an end
  int column = 0;        // column inside its overlap cluster, from 0
  int columnCount = 1;   // number of columns of that cluster

  static EventLayout fromMemo(const MemoPtr& memo);
};

// Sorts `layouts` by start (stable: equal starts keep their order, so the earlier one of the day's
// list takes the lower column) and sets `column` and `columnCount` of every entry. Events overlap
// when one starts before the other's cluster ends; touching (start == end) is no overlap. An event
// that ends before it starts (past midnight) never widens its cluster and frees its column at once.
void computeOverlapLayout(QList<EventLayout>& layouts);

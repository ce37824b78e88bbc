/*
 * Turns timed memos into timeline positions: fromMemo gives minutes of the day, and
 * computeOverlapLayout sorts the list, splits it into clusters of chained overlaps, puts each
 * event in the lowest free column and gives every cluster member the cluster's column count.
 */
#include "ui/timeline/event_layout.h"

#include <algorithm>
#include <vector>

#include "ui/timeline/timeline_layout.h"

EventLayout EventLayout::fromMemo(const MemoPtr& memo) {
  EventLayout l;
  l.memo = memo;
  l.startMinutes = TimelineLayout::minuteOfDay(memo->timestamp);
  l.endMinutes = memo->eventEndTime ? TimelineLayout::minuteOfDay(*memo->eventEndTime) : l.startMinutes + 60;
  return l;
}

void computeOverlapLayout(QList<EventLayout>& layouts) {
  if (layouts.isEmpty()) return;
  std::stable_sort(layouts.begin(), layouts.end(),
                   [](const EventLayout& a, const EventLayout& b) { return a.startMinutes < b.startMinutes; });

  std::vector<int> columnEnds;
  qsizetype clusterStart = 0;
  int clusterEnd = layouts[0].endMinutes;

  auto closeCluster = [&](qsizetype endExclusive) {
    const int count = static_cast<int>(std::max<size_t>(columnEnds.size(), 1));
    for (qsizetype j = clusterStart; j < endExclusive; ++j) layouts[j].columnCount = count;
    columnEnds.clear();
  };

  for (qsizetype i = 0; i < layouts.size(); ++i) {
    EventLayout& e = layouts[i];
    if (i > 0) {
      if (e.startMinutes < clusterEnd) {
        clusterEnd = std::max(clusterEnd, e.endMinutes);
      } else {
        closeCluster(i);
        clusterStart = i;
        clusterEnd = e.endMinutes;
      }
    }
    // The lowest column whose last event ended by this start is reused, so 540–600, 570–630 and
    // 600–660 take columns 0, 1 and 0, all in one cluster with columnCount 2.
    size_t col = 0;
    while (col < columnEnds.size() && columnEnds[col] > e.startMinutes) ++col;
    if (col == columnEnds.size()) columnEnds.push_back(e.endMinutes);
    else columnEnds[col] = e.endMinutes;
    e.column = static_cast<int>(col);
  }
  closeCluster(layouts.size());
}

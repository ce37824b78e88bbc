/*
 * Turns a day's memo list into the pieces the day list lays out. Callers run three steps in order:
 * visibleMemos filters the list, groupByHour buckets it by local hour, and chunk packs the hour
 * groups.
 */
#include "ui/day_list/memo_list_chunks.h"

#include <array>

QList<MemoPtr> MemoListChunks::visibleMemos(const QList<MemoPtr>& memos, bool showCalendarEvents) {
  if (showCalendarEvents) return memos;
  QList<MemoPtr> out;
  out.reserve(memos.size());
  for (const MemoPtr& m : memos) {
    // Null entries are dropped here along with event memos; the early return above hands the list
    // back untouched.
    if (m && !m->calendarEventId) out.push_back(m);
  }
  return out;
}

int MemoListChunks::localHour(const DateTime& time) { return time.toLocal().fields().hour; }

QList<MemoHourGroup> MemoListChunks::groupByHour(const QList<MemoPtr>& memos) {
  std::array<QList<MemoPtr>, 24> byHour;
  for (const MemoPtr& m : memos) {
    if (!m) continue;
    byHour[static_cast<size_t>(localHour(m->timestamp))].push_back(m);
  }
  QList<MemoHourGroup> groups;
  for (int h = 0; h < 24; ++h) {
    if (!byHour[static_cast<size_t>(h)].isEmpty()) groups.push_back({h, std::move(byHour[static_cast<size_t>(h)])});
  }
  return groups;
}

QList<MemoListChunks::Chunk> MemoListChunks::chunk(const QList<MemoHourGroup>& groups) {
  QList<Chunk> chunks;
  Chunk current;
  int count = 0;
  for (const MemoHourGroup& g : groups) {
    current.push_back(g);
    count += static_cast<int>(g.memos.size());
    // Hour groups are never split, so a chunk can hold far more than four memos. For example,
    // groups of 3 and 6 memos close as one chunk of 9.
    if (count > kChunkCloseAbove) {
      chunks.push_back(std::move(current));
      current = {};
      count = 0;
    }
  }
  if (!current.isEmpty()) chunks.push_back(std::move(current));
  return chunks;
}

QString MemoListChunks::formatHour(int hour) {
  return QStringLiteral("%1:00").arg(hour, 2, 10, QLatin1Char('0'));
}

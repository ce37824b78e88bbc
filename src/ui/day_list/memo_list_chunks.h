#pragma once

#include <QList>
#include <QString>

#include "core/memos/memo.h"
#include "core/base/date_time.h"

// The memos of one hour of the day, in list order.
struct MemoHourGroup {
  int hour = 0;  // 0 to 23, local wall-clock time
  QList<MemoPtr> memos;
};

// How the day list orders, groups and splits its memos: pure functions, no widgets.
class MemoListChunks {
 public:
  // A chunk closes once it holds more than this many memos.
  static constexpr int kChunkCloseAbove = 4;

  using Chunk = QList<MemoHourGroup>;

  // The memos to list: event memos (with a calendarEventId) dropped unless `showCalendarEvents`.
  static QList<MemoPtr> visibleMemos(const QList<MemoPtr>& memos, bool showCalendarEvents);

  // The local hour of a time; a UTC value is converted to local time first.
  static int localHour(const DateTime& time);

  // Groups in ascending order of hour; memos keep their list order inside a group.
  static QList<MemoHourGroup> groupByHour(const QList<MemoPtr>& memos);

  // Splits the hour groups into lazily built items: hours are added to a chunk until it holds
  // more than four memos, which closes it; the remainder becomes the last chunk.
  static QList<Chunk> chunk(const QList<MemoHourGroup>& groups);

  // The hour header: two digits and ":00" ("09:00").
  static QString formatHour(int hour);
};

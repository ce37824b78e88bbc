// test-tz: UTC Asia/Seoul Europe/Berlin
#include "ui/day_list/memo_list_chunks.h"

#include <gtest/gtest.h>

namespace {

// The memo's date is always 10 March; only the timestamp varies, which is what grouping reads. An
// event memo gets the calendar id "ev-" plus its id.
MemoPtr at(const DateTime& timestamp, const QString& id, bool event = false) {
  MemoPtr m = Memo::create(id, QStringLiteral("x"), DateTime::local(2025, 3, 10), timestamp, timestamp);
  if (event) m->calendarEventId = QStringLiteral("ev-") + id;
  return m;
}

// Memos at the given local hours (in that order), and the chunks as lists of hours.
QList<QList<int>> chunkHoursFor(const QList<int>& hours) {
  QList<MemoPtr> memos;
  int n = 0;
  for (int h : hours) {
    // The minute n % 60 keeps each timestamp distinct and rising within an hour in input order.
    memos.push_back(at(DateTime::local(2025, 3, 10, h, n % 60), QString::number(n)));
    ++n;
  }
  QList<QList<int>> out;
  // Groups by hour, chunks the groups, and reduces each chunk to its list of hours for comparison.
  for (const MemoListChunks::Chunk& c : MemoListChunks::chunk(MemoListChunks::groupByHour(memos))) {
    QList<int> hs;
    for (const MemoHourGroup& g : c) hs.push_back(g.hour);
    out.push_back(hs);
  }
  return out;
}

// A chunk takes whole hour groups and closes once its count passes four. For 9,9,10,10,10,11 the
// count is 2 after hour 9 and 5 after hour 10, so it closes and 11 starts a new chunk. Single
// hours 0..4 reach five and close.
TEST(MemoListChunks, ChunksCloseOnceTheyHoldMoreThanFourMemos) {
  struct Case {
    QList<int> hours;
    QList<QList<int>> chunks;
    const char* what;
  };
  const Case cases[] = {
      {{}, {}, "an empty day has no items"},
      {{9, 9, 10, 10, 10, 11}, {{9, 10}, {11}}, "9 and 10 hold 5 and close; 11 alone"},
      {{8, 8, 8, 8, 8, 8, 8, 9}, {{8}, {9}}, "an hour of 7 ends its chunk"},
      {{6, 7, 8, 9}, {{6, 7, 8, 9}}, "four memos in four hours: one item"},
      {{1, 1, 1, 1}, {{1}}, "four in one hour do not close"},
      {{1, 1, 1, 1, 1}, {{1}}, "five in one hour close, nothing follows"},
      {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 23}, {{0, 1, 2, 3, 4}, {5, 6, 7, 8, 9}, {23}}, "runs of single hours"},
  };
  for (const Case& c : cases) EXPECT_EQ(chunkHoursFor(c.hours), c.chunks) << c.what;
}

// Groups come out sorted by hour, but within an hour the memos keep input order: "a" at 14:30
// stays ahead of "c" at 14:10.
TEST(MemoListChunks, GroupsKeepListOrderAndSortHours) {
  // The store lists by timestamp, but a given subset may come in any order.
  const QList<MemoPtr> memos = {at(DateTime::local(2025, 3, 10, 14, 30), QStringLiteral("a")),
                                at(DateTime::local(2025, 3, 10, 9, 50), QStringLiteral("b")),
                                at(DateTime::local(2025, 3, 10, 14, 10), QStringLiteral("c"))};
  const QList<MemoHourGroup> groups = MemoListChunks::groupByHour(memos);
  ASSERT_EQ(groups.size(), 2);
  EXPECT_EQ(groups[0].hour, 9);
  EXPECT_EQ(groups[1].hour, 14);
  ASSERT_EQ(groups[1].memos.size(), 2);
  EXPECT_EQ(groups[1].memos[0]->id, QStringLiteral("a"));
  EXPECT_EQ(groups[1].memos[1]->id, QStringLiteral("c"));
}

TEST(MemoListChunks, UtcTimesAreGroupedByTheirLocalHour) {
  // 2025-07-01 12:15 UTC: 12 in UTC, 21 in Seoul, 14 in Berlin (summer time).
  const DateTime utcNoon = DateTime::utc(2025, 7, 1, 12, 15);
  // The expected hour is the local hour of that instant in the zone the test runs in.
  const int expected = DateTime::fromMicrosecondsSinceEpoch(utcNoon.microsecondsSinceEpoch(), false).fields().hour;
  // The branches only confirm that the zone setup took effect; an unlisted TZ skips that check but
  // still runs the grouping check.
  const QByteArray tz = qgetenv("TZ");
  if (tz == "Asia/Seoul") {
    EXPECT_EQ(expected, 21);
  } else if (tz == "Europe/Berlin") {
    EXPECT_EQ(expected, 14);
  } else if (tz == "UTC") {
    EXPECT_EQ(expected, 12);
  }

  // One UTC value and its local twin must land in the same group.
  const QList<MemoHourGroup> groups =
      MemoListChunks::groupByHour({at(utcNoon, QStringLiteral("u")), at(utcNoon.toLocal(), QStringLiteral("l"))});
  ASSERT_EQ(groups.size(), 1) << "a UTC value and the same instant in local time share an hour";
  EXPECT_EQ(groups[0].hour, expected);
  EXPECT_EQ(groups[0].memos.size(), 2);
}

// With events hidden, memos carrying a calendarEventId drop out, so a list of only an event memo
// becomes empty.
TEST(MemoListChunks, HiddenEventMemosAndHourHeaders) {
  const QList<MemoPtr> memos = {at(DateTime::local(2025, 3, 10, 9), QStringLiteral("e"), true),
                                at(DateTime::local(2025, 3, 10, 10), QStringLiteral("p"))};
  EXPECT_EQ(MemoListChunks::visibleMemos(memos, true).size(), 2);
  const QList<MemoPtr> shown = MemoListChunks::visibleMemos(memos, false);
  ASSERT_EQ(shown.size(), 1);
  EXPECT_EQ(shown[0]->id, QStringLiteral("p"));
  EXPECT_TRUE(MemoListChunks::visibleMemos({memos[0]}, false).isEmpty());

  // Hours are zero-padded to two digits and shown on the hour.
  EXPECT_EQ(MemoListChunks::formatHour(0), QStringLiteral("00:00"));
  EXPECT_EQ(MemoListChunks::formatHour(9), QStringLiteral("09:00"));
  EXPECT_EQ(MemoListChunks::formatHour(23), QStringLiteral("23:00"));
}

}  // namespace

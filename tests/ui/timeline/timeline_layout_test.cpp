// test-tz: UTC Asia/Seoul Europe/Berlin
#include <gtest/gtest.h>

#include <QStringList>

#include "ui/timeline/event_layout.h"
#include "ui/timeline/timeline_layout.h"

namespace {

// Every test in this file uses 10 March 2025 in local time, so an event's minute of day is hour *
// 60 + minute; for example, at(9, 15) gives minute 555.
DateTime at(int hour, int minute, int second = 0) { return DateTime::local(2025, 3, 10, hour, minute, second); }

// Passes `ts` as both time arguments of Memo::create. It sets no calendar fields, so splitDay
// counts the memo as plain even at midnight.
MemoPtr plain(const QString& id, const DateTime& ts, const QString& content = QString()) {
  return Memo::create(id, content, DateTime::local(2025, 3, 10), ts, ts);
}

// The "g-" calendar id is what makes splitDay treat the memo as an event. `end` may be absent,
// which fromMemo and the time-line texts handle on their own.
MemoPtr event(const QString& id, const DateTime& start, std::optional<DateTime> end, const QString& content = "Event") {
  return Memo::create(id, content, DateTime::local(2025, 3, 10), start, start,
                      {.calendarEventId = "g-" + id, .eventEndTime = end});
}

// Fills the minutes directly instead of going through fromMemo. This lets a case use an end below
// its start (past midnight) or above 1440. The memo's own time does not matter here; only its id
// is used.
EventLayout layoutOf(int start, int end) {
  // The counter runs for the whole test binary and gives ids e1, e2, and so on. Each layout stays
  // unique, even when two events have the same minutes, so the table can find it again after
  // sorting.
  static int serial = 0;
  EventLayout l;
  l.memo = event(QStringLiteral("e%1").arg(++serial), at(0, 0), std::nullopt);
  l.startMinutes = start;
  l.endMinutes = end;
  return l;
}

}  // namespace

// The expected pairs follow the order of `events`. They do not follow the order
// computeOverlapLayout leaves the list in.
struct OverlapCase {
  const char* name;
  std::vector<std::pair<int, int>> events;         // start, end in minutes, in input order
  std::vector<std::pair<int, int>> columnAndCount;  // per input event
};

TEST(TimelineOverlap, Table) {
  // Touching events (end == start) do not overlap. In "chain of three", 540–660 and 660–780 only
  // touch, so the third event reuses column 0. All three still form one cluster, so each gets a
  // count of 2. In the past-midnight case, the table expects 1380→60 not to reach the event at
  // 1410, so each is its own cluster.
  const std::vector<OverlapCase> cases = {
      {"touching events are two clusters", {{600, 660}, {660, 720}}, {{0, 1}, {0, 1}}},
      {"chain of three shares two columns", {{540, 660}, {600, 720}, {660, 780}}, {{0, 2}, {1, 2}, {0, 2}}},
      {"identical events", {{600, 660}, {600, 660}}, {{0, 2}, {1, 2}}},
      {"input order does not matter", {{660, 780}, {540, 660}, {600, 720}}, {{0, 2}, {0, 2}, {1, 2}}},
      {"three at once", {{600, 700}, {610, 640}, {620, 650}}, {{0, 3}, {1, 3}, {2, 3}}},
      {"freed column is reused", {{600, 700}, {610, 640}, {645, 690}}, {{0, 2}, {1, 2}, {1, 2}}},
      {"past midnight is short and frees its column", {{1380, 60}, {1410, 1470}}, {{0, 1}, {0, 1}}},
      {"past midnight inside a longer cluster", {{1350, 1439}, {1380, 60}, {1410, 1430}},
       {{0, 2}, {1, 2}, {1, 2}}},
      {"a later cluster starts its columns afresh", {{540, 600}, {550, 600}, {700, 760}}, {{0, 2}, {1, 2}, {0, 1}}},
  };
  for (const OverlapCase& c : cases) {
    SCOPED_TRACE(c.name);
    QList<EventLayout> layouts;
    QStringList inputIds;
    // Records the ids in input order because computeOverlapLayout reorders the list it is given.
    for (const auto& [s, e] : c.events) {
      layouts.append(layoutOf(s, e));
      inputIds.append(layouts.last().memo->id);
    }
    computeOverlapLayout(layouts);
    // After the call the list must be sorted by start minute. Equal starts are allowed next to
    // each other.
    for (qsizetype i = 1; i < layouts.size(); ++i) EXPECT_LE(layouts[i - 1].startMinutes, layouts[i].startMinutes);
    for (size_t i = 0; i < c.events.size(); ++i) {
      // Each input event is found by id, not by position, because the sort has moved it.
      const auto it = std::find_if(layouts.begin(), layouts.end(),
                                   [&](const EventLayout& l) { return l.memo->id == inputIds[i]; });
      // Stops the case before `it` is dereferenced if the event has vanished.
      ASSERT_NE(it, layouts.end());
      EXPECT_EQ(it->column, c.columnAndCount[i].first) << "event " << i;
      EXPECT_EQ(it->columnCount, c.columnAndCount[i].second) << "event " << i;
    }
  }
  // An empty list must come back empty without failing.
  QList<EventLayout> empty;
  computeOverlapLayout(empty);
  EXPECT_TRUE(empty.isEmpty());
}

TEST(TimelineOverlap, FromMemoReadsLocalMinutesAndDefaultsToAnHour) {
  const EventLayout a = EventLayout::fromMemo(event("a", at(23, 30), std::nullopt));
  // 23:30 is 1410. Without an end the block lasts an hour and ends at 1470, past 1440, rather than
  // wrapping to 30.
  EXPECT_EQ(a.startMinutes, 1410);
  EXPECT_EQ(a.endMinutes, 1470);
  // A UTC instant is placed at its local wall-clock minute; seconds do not count.
  const DateTime utcStart = at(9, 15, 59).toUtc();
  const EventLayout b = EventLayout::fromMemo(event("b", utcStart, at(10, 45).toUtc()));
  // 9:15:59 read as local time gives 555 because the seconds are dropped. 10:45 gives 645.
  EXPECT_EQ(b.startMinutes, 555);
  EXPECT_EQ(b.endMinutes, 645);
  // fromMemo starts every layout alone, in column 0 of 1. computeOverlapLayout changes that later.
  EXPECT_EQ(b.column, 0);
  EXPECT_EQ(b.columnCount, 1);
}

// length is in minutes, height in pixels. The cases mark the thresholds: height floors at 20 and
// caps at 1440, inset and title grow at 28, the time line appears from 31, and the place line
// appears only from 45 and only with a location.
TEST(TimelineBlock, SizesAtTheBoundaries) {
  struct Case {
    int length;
    bool location;
    qreal height;
    qreal inset;
    int title;
    bool time;
    bool place;
  };
  const Case cases[] = {
      {5, false, 20, 1, 10, false, false},    {20, false, 20, 1, 10, false, false},
      {25, false, 25, 1, 10, false, false},   {27, false, 27, 1, 10, false, false},
      {28, false, 28, 4, 12, false, false},   {30, false, 30, 4, 12, false, false},
      {31, false, 31, 4, 12, true, false},    {44, true, 44, 4, 12, true, false},
      {45, true, 45, 4, 12, true, true},      {45, false, 45, 4, 12, true, false},
      {-1380, false, 20, 1, 10, false, false},  // ends after midnight
      {2000, false, 1440, 4, 12, true, false},
  };
  // A length of -1380 makes the end fall before the start. Like the 5-minute case, it gets the
  // minimum height of 20.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    // The start is always 600, so top must be 600 in every case, one pixel per minute.
    EventLayout l = layoutOf(600, 600 + c.length);
    // The location is set on the layout's memo itself, because blockGeometry reads it from there.
    if (c.location) l.memo->eventLocation = QStringLiteral("Room 4");
    // The page width of 400 plays no part in the vertical sizes checked here.
    const TimelineLayout::Block b = TimelineLayout::blockGeometry(l, 400);
    EXPECT_EQ(b.rect.top(), 600);
    EXPECT_EQ(b.rect.height(), c.height);
    EXPECT_EQ(b.verticalInset, c.inset);
    EXPECT_EQ(b.titlePixelSize, c.title);
    EXPECT_EQ(b.showTimeLine, c.time);
    EXPECT_EQ(b.showLocationLine, c.place);
  }
}

TEST(TimelineBlock, ColumnsShareTheWidthAndNarrowPagesStayNonNegative) {
  EventLayout l = layoutOf(600, 660);
  l.column = 1;
  l.columnCount = 2;
  // W = 466 - 66 = 400: the second of two columns starts at 54 + 200 and is 198 wide.
  TimelineLayout::Block b = TimelineLayout::blockGeometry(l, 466);
  // 254 is the 54 left margin plus one 200-wide column.
  EXPECT_EQ(b.rect.left(), 254);
  // 198 is the 200-wide column less the 2 px gap. The widget test shows the same gap between
  // side-by-side blocks.
  EXPECT_EQ(b.rect.width(), 198);

  // The pages run from zero to just past the 66 px of fixed margins. Every derived width must stay
  // at zero or above rather than go negative.
  for (qreal page : {0.0, 30.0, 66.0, 67.0}) {
    SCOPED_TRACE(page);
    b = TimelineLayout::blockGeometry(l, page);
    EXPECT_GE(b.rect.width(), 0);
    EXPECT_GE(TimelineLayout::blockAreaWidth(page), 0);
    const TimelineLayout::MarkerRow row = TimelineLayout::singleMarkerRow(600, 8, 30, 100, true, page);
    EXPECT_GE(row.rect.width(), 0);
    EXPECT_GE(row.summaryWidth, 0);
    EXPECT_GE(TimelineLayout::clusterMarkerRect(600, 90, page).width(), 0);
  }
}

TEST(TimelineBlock, TimeLine) {
  // The block time line uses an en dash with no spaces. The card and popup lines use spaces around
  // the dash.
  EXPECT_EQ(TimelineLayout::blockTimeLine(*event("a", at(10, 0), at(11, 30))), QString::fromUtf8("10:00–11:30"));
  // With no end, the text after the dash is left empty.
  EXPECT_EQ(TimelineLayout::blockTimeLine(*event("b", at(23, 30), std::nullopt)), QString::fromUtf8("23:30–"));
  EXPECT_EQ(TimelineLayout::hourLabel(9), QStringLiteral("09:00"));
}

TEST(TimelineSplit, AllDayRule) {
  struct Case {
    const char* name;
    MemoPtr memo;
    // The codes choose which one of the three lists in DaySplit must hold the memo.
    int expected;  // 0 all-day, 1 timed event, 2 plain
  };
  const DateTime nextMidnight = DateTime::local(2025, 3, 11);
  // An event is all-day only when both start and end fall on a midnight, with seconds ignored. An
  // end equal to the start also counts. A midnight start with no end, or with an end of 00:01,
  // stays timed.
  const Case cases[] = {
      {"midnight to midnight", event("a", at(0, 0), nextMidnight), 0},
      {"midnight to midnight, seconds ignored", event("b", at(0, 0, 30), DateTime::local(2025, 3, 12, 0, 0, 45)), 0},
      {"same midnight", event("c", at(0, 0), at(0, 0)), 0},
      {"midnight without end", event("d", at(0, 0), std::nullopt), 1},
      {"midnight to 00:01", event("e", at(0, 0), at(0, 1)), 1},
      {"timed", event("f", at(9, 0), at(10, 0)), 1},
      {"plain memo at midnight", plain("g", at(0, 0)), 2},
      {"markdown memo", Memo::create("h", "", at(0, 0), at(8, 0), at(8, 0), {.mdFilePath = "md_files/x.md"}), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TimelineLayout::DaySplit on = TimelineLayout::splitDay({c.memo}, true);
    EXPECT_EQ(on.allDay.size(), c.expected == 0 ? 1 : 0);
    EXPECT_EQ(on.events.size(), c.expected == 1 ? 1 : 0);
    EXPECT_EQ(on.plain.size(), c.expected == 2 ? 1 : 0);
    // With the events switch off, events go into none of the lists, not even `plain`. Only plain
    // memos remain.
    const TimelineLayout::DaySplit off = TimelineLayout::splitDay({c.memo}, false);
    EXPECT_TRUE(off.allDay.isEmpty());
    EXPECT_TRUE(off.events.isEmpty());
    EXPECT_EQ(off.plain.size(), c.expected == 2 ? 1 : 0);
  }
}

TEST(TimelineScroll, Targets) {
  struct Case {
    DateTime now;
    qreal viewport, max, expected;
  };
  // The target is the minute of now less 30% of the viewport, clamped to [0, max]. For example,
  // 14:30 gives 870 - 0.3 * 600 = 690, and 14:30:59 with 500 gives 870 - 150 = 720.
  const Case cases[] = {
      {at(14, 30), 600, 840, 870 - 180},  // 14.5 h * 60 - 0.3 * 600
      {at(0, 20), 600, 840, 0},           // clamped at the top
      {at(23, 50), 600, 840, 840},        // clamped at the bottom
      {at(14, 30, 59), 500, 940, 720},    // seconds ignored
      {at(10, 0), 2000, 0, 0},            // viewport taller than the canvas
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(TimelineLayout::scrollTargetForNow(c.now, c.viewport, c.max), c.expected);
  }
  // The morning target is 480, which is 08:00. It is clamped to max, so a max of 300 gives 300.
  EXPECT_DOUBLE_EQ(TimelineLayout::scrollTargetForMorning(840), 480);
  EXPECT_DOUBLE_EQ(TimelineLayout::scrollTargetForMorning(300), 300);
  EXPECT_DOUBLE_EQ(TimelineLayout::nowLineTop(at(9, 5)), 540);
}

TEST(TimelineChains, Table) {
  struct Case {
    const char* name;
    std::vector<DateTime> times;
    std::vector<int> sizes;
  };
  // A memo joins a chain when it is at most ten whole minutes after the previous one, with seconds
  // truncated. In the last case, 9:11:00 to 9:21:59 counts as 10 and joins. 9:21:59 to 9:33 counts
  // as 12 and splits.
  const std::vector<Case> cases = {
      {"empty", {}, {}},
      {"gaps of ten join", {at(9, 0), at(9, 10), at(9, 20)}, {3}},
      {"a gap of eleven splits", {at(9, 0), at(9, 11)}, {1, 1}},
      {"whole minutes, truncated", {at(9, 0, 0), at(9, 10, 59)}, {2}},
      {"measured to the latest memo", {at(9, 0), at(9, 9), at(9, 18), at(9, 27), at(9, 36)}, {5}},
      {"unsorted input is sorted", {at(9, 20), at(9, 0), at(9, 10), at(12, 0)}, {3, 1}},
      {"just past ten minutes", {at(9, 0, 0), at(9, 11, 0), at(9, 21, 59), at(9, 33, 0)}, {1, 2, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QList<MemoPtr> memos;
    // Each memo's id is its input index. Only the times decide the grouping.
    for (size_t i = 0; i < c.times.size(); ++i) memos.append(plain(QString::number(i), c.times[i]));
    const QList<QList<MemoPtr>> chains = TimelineLayout::groupMemosByInterval(memos);
    // An ASSERT keeps chains[i] below within range when the chain count is wrong.
    ASSERT_EQ(chains.size(), static_cast<qsizetype>(c.sizes.size()));
    for (size_t i = 0; i < c.sizes.size(); ++i) {
      EXPECT_EQ(chains[i].size(), c.sizes[i]);
      // Within a chain, timestamps must never decrease, whatever the input order was.
      for (qsizetype j = 1; j < chains[i].size(); ++j) {
        EXPECT_FALSE(chains[i][j]->timestamp.isBefore(chains[i][j - 1]->timestamp));
      }
    }
  }
}

TEST(TimelineTexts, SecuredPlaceholdersAreMasked) {
  const MemoPtr m = plain("s", at(9, 5), "Card {{SECURED:0}} due\nPIN {{SECURED:1}}\nthird\nfourth");
  // The masking is checked with segments present, so the texts hide placeholders even though
  // ciphertext exists.
  m->encryptedSegments = {"iv:cipher0", "iv:cipher1"};
  EXPECT_EQ(TimelineLayout::markerSummary(*m), "Card *** due");
  EXPECT_EQ(TimelineLayout::previewTitle(*m), "Card *** due");
  // The body is lines two and three only; the fourth line is dropped. Its placeholder is masked as
  // well.
  EXPECT_EQ(TimelineLayout::previewBody(*m), "PIN ***\nthird");
  EXPECT_EQ(TimelineLayout::popupTitle(*m, "Markdown memo"), "Card *** due");
  // Only a placeholder with a number becomes ***. One with an empty index stays as literal text.
  EXPECT_EQ(TimelineLayout::maskedContent("{{SECURED:12}}{{SECURED:}}{{SECURED:3}}"), "***{{SECURED:}}***");
}

TEST(TimelineTexts, SummariesTitlesAndTimeLines) {
  const MemoPtr md = Memo::create("md", "", at(0, 0), at(8, 0), at(8, 0), {.mdFilePath = "md_files/notes.md"});
  // A markdown memo summarises as its file's name, without the folder.
  EXPECT_EQ(TimelineLayout::markerSummary(*md), "notes.md");
  EXPECT_EQ(TimelineLayout::popupTitle(*md, "Markdown memo"), "Markdown memo");
  const MemoPtr empty = plain("e", at(8, 0));
  EXPECT_EQ(TimelineLayout::markerSummary(*empty), "");
  // An empty memo gives an empty title. It does not fall back to the label passed in, which is
  // only for markdown memos.
  EXPECT_EQ(TimelineLayout::popupTitle(*empty, "Markdown memo"), "");
  // A single-line memo has nothing after its title, so its body is empty.
  EXPECT_EQ(TimelineLayout::previewBody(*plain("one", at(8, 0), "only line")), "");

  const MemoPtr ev = event("ev", at(10, 0), at(11, 0));
  EXPECT_EQ(TimelineLayout::cardTimeLine(*ev), QString::fromUtf8("10:00 – 11:00"));
  EXPECT_EQ(TimelineLayout::popupTimeLine(*ev), QString::fromUtf8("10:00 – 11:00"));
  // With no end, the popup shows the start only, without a dash.
  EXPECT_EQ(TimelineLayout::popupTimeLine(*event("open", at(10, 0), std::nullopt)), "10:00");
  EXPECT_EQ(TimelineLayout::popupTimeLine(*plain("p", at(9, 5))), "09:05");
}

TEST(TimelineHoverCardPlacement, RightWhenThereIsRoom) {
  const qreal window = 1000;
  const QSizeF card(150, 60);
  // Right edge 215 px from the window's edge: above; 216 px: to the right.
  const QRectF tight(600, 300, 185, 24);
  // `tight` ends at 785, leaving 215 px to the window's edge. `roomy` ends at 784, leaving 216 px.
  const QRectF roomy(600, 300, 184, 24);
  EXPECT_EQ(TimelineLayout::hoverCardSide(tight, window), TimelineLayout::CardSide::above);
  EXPECT_EQ(TimelineLayout::hoverCardSide(roomy, window), TimelineLayout::CardSide::right);
  // On the right, x is the rect's right edge (784) plus an 8 px gap. y is the rect's vertical
  // centre (312) less half the card's height (30).
  EXPECT_EQ(TimelineLayout::hoverCardTopLeft(roomy, card, window), QPointF(600 + 184 + 8, 312 - 30));
  // Above, the card is centred on the rect: 692.5 - 75. It sits 4 px above the rect: 300 - 4 - 60.
  EXPECT_EQ(TimelineLayout::hoverCardTopLeft(tight, card, window), QPointF(692.5 - 75, 300 - 4 - 60));
}

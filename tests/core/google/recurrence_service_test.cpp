/*
 * Runs the recurrence service against a real store in a temporary folder, under a fixed clock. It
 * checks four things. Deleting one memo, or a memo and the later members of its series, leaves the
 * expected memos and tombstones. A store that cannot write fails the returned future. Rule strings
 * are built and read back, with the interval clamped. Occurrences and generated copies keep their
 * wall-clock times and skip dates the calendar lacks. Table-driven tests call SetUp and TearDown
 * themselves for each row, so no row sees another row's memos or mesh status.
 */
#include "core/base/clock.h"
// test-tz: Asia/Seoul Europe/Berlin
#include "core/google/recurrence_service.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/base/local_date_time.h"
#include "core/store/boxwell_service.h"
#include "core/store/secure_store.h"
#include "core/sync/mesh/tailscale_service.h"
#include "support/memory_secure_store.h"

namespace {

class RecurrenceServiceTest : public ::testing::Test {
 protected:
  // Pins Clock::now for every test of the fixture, so code reading the clock sees the same instant
  // in each case.
  Clock::ScopedFake clock{DateTime::local(2025, 6, 15, 12)};

  void SetUp() override {
    BoxwellService::resetForTest();  // closes the boxes of the case before, in their folder
    // Each call makes a new folder, so a repeated SetUp in a loop starts from an empty store.
    // Replacing the unique_ptr destroys the previous QTemporaryDir, which removes its folder.
    dir = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(dir->isValid());
    // Kept in a member so tests can read or seed values in the in-memory backend that SecureStore
    // now uses.
    secure = MemorySecureStore::install();
    // Asserting isFinished right away shows that the store opens synchronously here, with no event
    // loop needed.
    ASSERT_TRUE(BoxwellService::initInFolder(dir->path()).isFinished());
    // Clears the mesh status a previous row set, so each case sets it explicitly before acting.
    TailscaleService::resetForTest();
  }
  void TearDown() override {
    // The store is closed before the secure backend is detached, and the backend is detached last.
    TailscaleService::resetForTest();
    BoxwellService::resetForTest();
    SecureStore::setBackend(nullptr);
  }

  // Stores a memo starting at 09:00 local on the given June day, with the id passed as both of the
  // first two arguments. A nullopt group puts it outside any series.
  static MemoPtr add(const QString& id, int day, std::optional<QString> group) {
    const DateTime date = DateTime::local(2025, 6, day);
    MemoPtr m = Memo::create(id, id, date, date.addSeconds(9 * 3600), date);
    m->recurrenceGroupId = std::move(group);
    BoxwellService::addMemo(m);
    return m;
  }

  // Returned in the order the store yields, and compared with EXPECT_EQ, so that order is part of
  // each expectation.
  static QStringList storedIds() {
    QStringList ids;
    for (const MemoPtr& m : BoxwellService::getAllMemos()) ids << m->id;
    return ids;
  }

  static QStringList tombstonedIds() { return BoxwellService::getAllTombstones().keys(); }

  std::unique_ptr<QTemporaryDir> dir;
  std::shared_ptr<MemorySecureStore> secure;
};

// Five memos: series g on days 1 to 3, h3 in another series also on day 3, and solo with no
// series. For example, a future delete of g2 removes g2 and g3 but keeps g1 (earlier) and h3 (same
// day, other group). One row runs with the mesh connected and must still give the same store
// result.
TEST_F(RecurrenceServiceTest, DeletionsAgainstTheStore) {
  struct Case {
    const char* what;
    bool future;          // deleteFutureRecurring, else deleteThisOnly
    const char* target;   // the memo handed in
    bool meshConnected;
    QStringList kept;
    QStringList tombstoned;
  };
  const Case cases[] = {
      {"this only", false, "g2", false, {"g1", "g3", "h3", "solo"}, {"g2"}},
      {"this and later of the series", true, "g2", false, {"g1", "h3", "solo"}, {"g2", "g3"}},
      {"from the first of the series", true, "g1", true, {"h3", "solo"}, {"g1", "g2", "g3"}},
      {"a memo outside any series deletes itself alone", true, "solo", false, {"g1", "g2", "g3", "h3"}, {"solo"}},
  };
  for (const Case& c : cases) {
    // The fixture already ran SetUp once before the body; SetUp's own reset closes that store
    // before opening the new one.
    SetUp();
    QMap<QString, MemoPtr> memos;
    memos["g1"] = add("g1", 1, QStringLiteral("g"));
    memos["g2"] = add("g2", 2, QStringLiteral("g"));
    memos["g3"] = add("g3", 3, QStringLiteral("g"));
    memos["h3"] = add("h3", 3, QStringLiteral("h"));
    memos["solo"] = add("solo", 2, std::nullopt);
    TailscaleService::statusNotifier().set(c.meshConnected ? TailscaleStatus::connected
                                                           : TailscaleStatus::disconnected);
    const MemoPtr target = memos[QString::fromLatin1(c.target)];
    QFuture<void> f = c.future ? RecurrenceService::deleteFutureRecurring(target)
                               : RecurrenceService::deleteThisOnly(target);
    // Asserted before waiting, so a future left pending fails the row instead of blocking.
    ASSERT_TRUE(f.isFinished()) << c.what;
    // waitForFinished rethrows any exception stored in the future, so this checks that the delete
    // did not fail.
    EXPECT_NO_THROW(f.waitForFinished()) << c.what;
    EXPECT_EQ(storedIds(), c.kept) << c.what;
    EXPECT_EQ(tombstonedIds(), c.tombstoned) << c.what;
    TearDown();
  }
}

// The memo is added, then the store is closed, so the delete cannot write its tombstone. The error
// travels in the already finished future and is rethrown on wait.
TEST_F(RecurrenceServiceTest, AStoreFailureFailsTheFuture) {
  MemoPtr m = add("g1", 1, QStringLiteral("g"));
  BoxwellService::resetForTest();  // the boxes are closed: every write fails
  QFuture<void> f = RecurrenceService::deleteThisOnly(m);
  ASSERT_TRUE(f.isFinished());
  EXPECT_ANY_THROW(f.waitForFinished());
}

// --- Rules ---

TEST(RecurrenceRuleTest, BuildAndRead) {
  // Interval 2 is written out, while interval 1 is left out of the rule entirely.
  EXPECT_EQ(RecurrenceService::buildRRule("WEEKLY", 2), QStringLiteral("RRULE:FREQ=WEEKLY;INTERVAL=2"));
  EXPECT_EQ(RecurrenceService::buildRRule("MONTHLY", 1), QStringLiteral("RRULE:FREQ=MONTHLY"));
  // FREQ is read wherever it appears; a rule without FREQ yields nullopt, not a default.
  EXPECT_EQ(RecurrenceService::parseFreq("RRULE:FREQ=WEEKLY;INTERVAL=3"), std::optional<QString>("WEEKLY"));
  EXPECT_EQ(RecurrenceService::parseFreq("RRULE:INTERVAL=3"), std::nullopt);
  // A missing interval reads as 1, and 0 is raised to 1. Anything above 1000 is capped at 1000,
  // including a number too large for 64 bits.
  struct {
    const char* rule;
    int interval;
  } intervals[] = {{"RRULE:FREQ=WEEKLY;INTERVAL=3", 3}, {"RRULE:FREQ=DAILY", 1}, {"RRULE:FREQ=DAILY;INTERVAL=0", 1},
                   {"RRULE:FREQ=DAILY;INTERVAL=1000", 1000}, {"RRULE:FREQ=DAILY;INTERVAL=1001", 1000},
                   {"RRULE:FREQ=DAILY;INTERVAL=99999999999999999999", 1000}};
  for (const auto& c : intervals) EXPECT_EQ(RecurrenceService::parseInterval(c.rule), c.interval) << c.rule;
}

// Occurrences at the same wall-clock time, skipping what the calendar skips.
TEST(RecurrenceRuleTest, OccurrenceDates) {
  struct Case {
    const char* name;
    DateTime base;
    const char* freq;
    int interval;
    int k;
    std::optional<DateTime> expected;
  } cases[] = {
      {"daily", DateTime::local(2025, 3, 1, 9, 30), "DAILY", 2, 3, DateTime::local(2025, 3, 7, 9, 30)},
      {"daily over the fall-back night", DateTime::local(2025, 10, 25, 9), "DAILY", 1, 1, DateTime::local(2025, 10, 26, 9)},
      {"weekly over the spring-forward night", DateTime::local(2025, 3, 27, 8), "WEEKLY", 1, 1, DateTime::local(2025, 4, 3, 8)},
      {"weekly over the fall-back week", DateTime::local(2025, 10, 20, 0), "WEEKLY", 1, 1, DateTime::local(2025, 10, 27, 0)},
      {"month end kept", DateTime::local(2025, 1, 31), "MONTHLY", 1, 2, DateTime::local(2025, 3, 31)},
      {"no 31 February: skipped", DateTime::local(2025, 1, 31), "MONTHLY", 1, 1, std::nullopt},
      {"no 31 April: skipped", DateTime::local(2025, 1, 31), "MONTHLY", 1, 3, std::nullopt},
      {"monthly into the next year", DateTime::local(2025, 11, 15), "MONTHLY", 3, 1, DateTime::local(2026, 2, 15)},
      {"29 February in a leap year", DateTime::local(2024, 2, 29), "YEARLY", 1, 4, DateTime::local(2028, 2, 29)},
      {"29 February otherwise skipped", DateTime::local(2024, 2, 29), "YEARLY", 1, 1, std::nullopt},
      {"unknown counts as daily", DateTime::local(2025, 5, 1), "HOURLY", 1, 2, DateTime::local(2025, 5, 3)},
  };
  for (const Case& c : cases) {
    const std::optional<DateTime> got = RecurrenceService::nextDate(c.base, c.freq, c.interval, c.k);
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.name;
    if (got) {
      // Compared as instants, not by fields; the local form is printed only when the check fails.
      EXPECT_TRUE(got->isAtSameMomentAs(*c.expected)) << c.name << ": " << LocalDateTime::format(*got).toStdString();
    }
  }
}

// Copies start after the memo's own date and run up to six months later, end date included. Every
// other day from 1 March to 1 September spans 184 days, which gives 184 / 2 = 92 copies. Monthly
// from 31 August, only October, December and January have a 31st before the window ends, so there
// are 3 copies. Weekly, 26 weeks = 182 days reaches 6 April.
TEST_F(RecurrenceServiceTest, CopiesOfSixMonths) {
  struct Case {
    const char* name;
    DateTime date;
    const char* rule;
    int copies;
    std::optional<DateTime> last;
  } cases[] = {
      {"every other day from 1 March to 1 September", DateTime::local(2025, 3, 1), "RRULE:FREQ=DAILY;INTERVAL=2", 92,
       DateTime::local(2025, 9, 1)},
      {"monthly from 31 August: the months with a 31st", DateTime::local(2025, 8, 31), "RRULE:FREQ=MONTHLY", 3,
       DateTime::local(2026, 1, 31)},
      {"yearly: none within six months", DateTime::local(2024, 2, 29), "RRULE:FREQ=YEARLY", 0, std::nullopt},
      {"weekly", DateTime::local(2025, 10, 6), "RRULE:FREQ=WEEKLY", 26, DateTime::local(2026, 4, 6)},
      {"no frequency", DateTime::local(2025, 3, 1), "RRULE:INTERVAL=2", 0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    // The memo starts at 09:30 and, after the next line, ends at 10:00; every copy must keep those
    // wall-clock hours.
    MemoPtr m = Memo::create("first", "Standup", c.date, c.date.addSeconds(9 * 3600 + 30 * 60), c.date,
                             {.calendarEventId = "ev1", .eventLocation = "Room", .recurrenceGroupId = "first",
                              .recurrenceRule = QString::fromLatin1(c.rule), .eventTimezone = "Asia/Seoul"});
    m->eventEndTime = c.date.addSeconds(10 * 3600);
    QFuture<QList<MemoPtr>> f = RecurrenceService::generateRecurringMemos(m, QString::fromLatin1(c.rule));
    ASSERT_TRUE(f.isFinished());
    const QList<MemoPtr> copies = f.result();
    EXPECT_EQ(copies.size(), c.copies);
    // The source memo was never added, so the store holds exactly the copies.
    EXPECT_EQ(BoxwellService::getAllMemos().size(), c.copies);
    if (c.last) {
      EXPECT_TRUE(copies.last()->date.isAtSameMomentAs(*c.last));
    }
    for (const MemoPtr& copy : copies) {
      const DateTime::Fields t = copy->timestamp.fields();
      EXPECT_EQ(t.hour, 9);
      EXPECT_EQ(t.minute, 30);
      EXPECT_EQ(copy->eventEndTime->fields().hour, 10);
      EXPECT_EQ(copy->calendarEventId, std::optional<QString>("ev1"));
      EXPECT_EQ(copy->recurrenceGroupId, std::optional<QString>("first"));
      EXPECT_EQ(copy->recurrenceRule, std::optional<QString>(QString::fromLatin1(c.rule)));
      EXPECT_EQ(copy->eventLocation, std::optional<QString>("Room"));
      // Each copy gets its own id; it shares only the event, group, rule and location with the
      // source.
      EXPECT_NE(copy->id, m->id);
    }
    TearDown();
  }
}

// The source runs from 22:00 on 24 October to 06:00 the next day. Each copy keeps that one-day
// shift and those wall-clock hours, rather than the elapsed duration.
TEST_F(RecurrenceServiceTest, AnOvernightCopyEndsOnTheNextDay) {
  const DateTime day = DateTime::local(2025, 10, 24);
  MemoPtr m = Memo::create("n", "Night shift", day, day.addSeconds(22 * 3600), day, {.recurrenceRule = "RRULE:FREQ=DAILY"});
  m->eventEndTime = DateTime::local(2025, 10, 25, 6);
  const QList<MemoPtr> copies = RecurrenceService::generateRecurringMemos(m, "RRULE:FREQ=DAILY").result();
  // At least three copies, so indexes 0 and 1 exist.
  ASSERT_GE(copies.size(), 3);
  // 25 to 26 October is the fall-back night in Berlin: still 22:00 to 06:00 by the wall clock.
  EXPECT_TRUE(copies[1]->timestamp.isAtSameMomentAs(DateTime::local(2025, 10, 26, 22)));
  EXPECT_TRUE(copies[1]->eventEndTime->isAtSameMomentAs(DateTime::local(2025, 10, 27, 6)));
  EXPECT_TRUE(copies[0]->eventEndTime->isAtSameMomentAs(DateTime::local(2025, 10, 26, 6)));
}

// A timed copy appends _ and its start in UTC with a trailing Z; 00:30 UTC on 3 June gives
// 20250603T003000Z. A memo whose start and end are both the bare day appends only the date.
TEST(RecurrenceRuleTest, TheOccurrenceIdOfACopy) {
  const DateTime day = DateTime::local(2025, 6, 3);
  MemoPtr timed = Memo::create("c", "x", day, DateTime::utc(2025, 6, 3, 0, 30).toLocal(), day,
                               {.calendarEventId = "abc123", .recurrenceGroupId = "g", .recurrenceRule = "RRULE:FREQ=DAILY"});
  timed->eventEndTime = timed->timestamp.addSeconds(3600);
  EXPECT_EQ(RecurrenceService::occurrenceEventId(*timed), std::optional<QString>("abc123_20250603T003000Z"));
  MemoPtr allDay = Memo::create("d", "x", day, day, day,
                                {.calendarEventId = "abc123", .eventEndTime = day, .recurrenceGroupId = "g",
                                 .recurrenceRule = "RRULE:FREQ=DAILY"});
  EXPECT_EQ(RecurrenceService::occurrenceEventId(*allDay), std::optional<QString>("abc123_20250603"));
  // A pulled occurrence already has its own id; a memo outside a series its event's.
  MemoPtr pulled = Memo::create("p", "x", day, day, day, {.calendarEventId = "abc123_20250603", .recurrenceGroupId = "abc123"});
  // An id that is already an occurrence id comes back unchanged, and a memo with no group keeps
  // its plain event id.
  EXPECT_EQ(RecurrenceService::occurrenceEventId(*pulled), std::optional<QString>("abc123_20250603"));
  MemoPtr single = Memo::create("s", "x", day, day, day, {.calendarEventId = "one"});
  EXPECT_EQ(RecurrenceService::occurrenceEventId(*single), std::optional<QString>("one"));
}

}  // namespace

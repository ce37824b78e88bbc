// test-main: core
// test-tz: Asia/Seoul Europe/Berlin
#include "core/google/google_calendar_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

#include "core/base/clock.h"
#include "core/base/local_date_time.h"
#include "core/google/google_config.h"
#include "core/google/recurrence_service.h"
#include "core/google/windows_google_auth_service.h"
#include "core/store/boxwell_service.h"
#include "core/store/secure_store.h"
#include "core/sync/mesh/tailscale_service.h"
#include "support/future_wait.h"
#include "support/google/google_calendar_stand_in.h"
#include "support/google/google_stand_in.h"
#include "support/memory_secure_store.h"
#include "ui/day_list/memo_deletion.h"

namespace {

using Calendar = GoogleCalendarService;
// Checks GoogleCalendarService against the GoogleStandIn and GoogleCalendarStandIn, which the
// fixture starts listening and installs as Google. The fixture opens BoxwellService in a temporary
// folder over an in-memory secure store, signs in silently with a refresh token issued by the
// GoogleStandIn, and clears the request log so each test's calls() list starts empty. The tests
// cover the JSON body of an insert, the insert's single retry, deletion, paged listing over the
// window, and pulls that add, refresh and remove memos. Series tests also go through
// RecurrenceService and MemoDeletion.
const QString kEvents = QString::fromLatin1(GoogleCalendarStandIn::kEventsPath);

// The instant in UTC as ISO text, which is the form timedEvent writes into dateTime.
QString utc(const DateTime& t) { return t.toUtc().toQDateTime().toString(Qt::ISODate); }
// The local calendar date as ISO text, used for the start and end dates of all-day events.
QString day(const DateTime& t) { return t.toLocal().toQDateTime().date().toString(Qt::ISODate); }

// Local midnight of the current day as Clock::now() reports it.
DateTime today() {
  const DateTime n = Clock::now();
  return DateTime::local(n.year(), n.month(), n.day());
}
// A local time daysFromToday days away. The day number may run past the month's end, as in day 30
// plus 5, and DateTime::local is left to carry it over. Negative offsets reach back, as the past
// memo at -30 does.
DateTime onDay(int daysFromToday, int hour = 0, int minute = 0) {
  const DateTime t = today();
  return DateTime::local(t.year(), t.month(), t.day() + daysFromToday, hour, minute);
}

// The start and end hold the UTC instant. A zone, when given, is only added beside it as a
// timeZone label, so the pull test can label an event America/New_York while its moment stays the
// local one.
QJsonObject timedEvent(const QString& title, const DateTime& start, const DateTime& end, const QString& zone = {}) {
  QJsonObject s{{"dateTime", utc(start)}};
  QJsonObject e{{"dateTime", utc(end)}};
  if (!zone.isEmpty()) {
    s.insert("timeZone", zone);
    e.insert("timeZone", zone);
  }
  return {{"summary", title}, {"start", s}, {"end", e}};
}

class GoogleCalendarTest : public ::testing::Test {
 protected:
  // Order matters here. The in-memory secure store is installed before BoxwellService starts, and
  // the GoogleStandIn listens and is installed before signIn() sends its first request.
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    BoxwellService::resetForTest();
    secure = MemorySecureStore::install();
    ASSERT_TRUE(waitForFuture(BoxwellService::initInFolder(dir.path())));
    WindowsGoogleAuthService::resetForTest();
    Calendar::resetForTest();
    TailscaleService::resetForTest();
    ASSERT_TRUE(google.listen());
    google.installAsGoogle();
    signIn();
  }
  // Resets every service SetUp touched and drops the secure store backend, so the next test's
  // SetUp starts from nothing.
  void TearDown() override {
    WindowsGoogleAuthService::resetForTest();
    Calendar::resetForTest();
    TailscaleService::resetForTest();
    GoogleConfig::resetForTest();
    BoxwellService::resetForTest();
    SecureStore::setBackend(nullptr);
  }

  // The refresh token is written first, then the store is started again in the same folder before
  // signInSilently, which must succeed. Clearing the log afterwards keeps the sign-in requests out
  // of each test's expected call list.
  void signIn() {
    secure->setValue(QString::fromLatin1(BoxwellService::kWindowsGoogleRefreshToken), google.issueRefreshToken());
    BoxwellService::resetForTest();
    ASSERT_TRUE(waitForFuture(BoxwellService::initInFolder(dir.path())));
    QFuture<bool> f = Calendar::signInSilently();
    ASSERT_TRUE(waitForFuture(f));
    ASSERT_TRUE(f.result());
    google.clearLog();
  }

  // Uses EXPECT rather than ASSERT because gtest's ASSERT macros work only in functions returning
  // void. A future that does not finish is therefore reported as a failure instead of ending the
  // test.
  template <typename T>
  static T await(QFuture<T> f) {
    EXPECT_TRUE(waitForFuture(f));
    return f.result();
  }

  // The calls to the Calendar and token endpoints, as "METHOD status".
  QStringList calls() const {
    QStringList out;
    for (const auto& r : google.requests()) {
      // Every path under the events collection, with or without an event id, becomes "events", so
      // the expected lists do not depend on ids. A request that got no answer shows status 0.
      const QString where = r.path.startsWith(kEvents) ? QStringLiteral("events") : r.path;
      out << QStringLiteral("%1 %2 %3").arg(QString::fromLatin1(r.method), where).arg(r.status);
    }
    return out;
  }

  // A series as the event dialog makes it: the event, the first memo, the copies.
  MemoPtr makeSeries(const QString& title, const DateTime& start, const DateTime& end, bool allDay, const QString& rule) {
    NewCalendarEvent e;
    e.title = title;
    e.startTime = start;
    e.endTime = end;
    e.isAllDay = allDay;
    e.timeZone = QStringLiteral("Asia/Seoul");
    e.recurrenceRule = rule;
    // The event goes to Google first. If the insert fails, an expectation fails and nullptr comes
    // back instead of a memo.
    const std::optional<QJsonObject> created = await(Calendar::addEvent(e));
    EXPECT_TRUE(created.has_value());
    if (!created) return nullptr;
    // The first memo gets a fresh id and uses it as its own recurrenceGroupId. The deletion test
    // finds the copies this way: same group id, different memo id.
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The memo's date is local midnight of the start day, while its timestamp keeps the start
    // time.
    const DateTime d = DateTime::local(start.year(), start.month(), start.day());
    MemoPtr m = Memo::create(id, title, d, start, Clock::now(),
                             {.calendarEventId = created->value("id").toString(), .eventEndTime = end,
                              .recurrenceGroupId = id, .recurrenceRule = rule, .eventTimezone = "Asia/Seoul"});
    BoxwellService::addMemo(m);
    // Copies are generated from the first memo with the same rule, and getAllMemos later finds
    // them as members of its group.
    EXPECT_TRUE(waitForFuture(RecurrenceService::generateRecurringMemos(m, rule)));
    return m;
  }

  // Maps each memo id to its sync JSON text, so comparing two snapshots compares every memo and
  // every field that text carries.
  QMap<QString, QString> memoSnapshot() const {
    QMap<QString, QString> out;
    for (const MemoPtr& m : BoxwellService::getAllMemos()) out.insert(m->id, QString::fromUtf8(m->toSyncJsonText()));
    return out;
  }

  QTemporaryDir dir;
  std::shared_ptr<MemorySecureStore> secure;
  GoogleStandIn google;
  // calendar is built from google, and members are built in declaration order, so it must stay
  // declared after google.
  GoogleCalendarStandIn calendar{google};
};

// --- Insert bodies ---

TEST(GoogleCalendarBodyTest, InsertBodies) {
  // Compact JSON with QJsonObject's sorted keys, so whole bodies can be compared as strings.
  auto body = [](NewCalendarEvent e) { return QJsonDocument(Calendar::eventBody(e)).toJson(QJsonDocument::Compact); };
  NewCalendarEvent allDay{.title = "Trip", .startTime = DateTime::local(2025, 5, 2), .endTime = DateTime::local(2025, 5, 2),
                          .isAllDay = true, .timeZone = "Asia/Seoul"};
  // An all-day event on 2 May gives start date 2025-05-02 and end date 2025-05-03, which is the
  // day after the last day. No timeZone is written even though one is set.
  EXPECT_EQ(body(allDay), QByteArray(R"({"end":{"date":"2025-05-03"},"start":{"date":"2025-05-02"},"summary":"Trip"})"));
  // 26 October 2025 has 25 hours in Berlin: the end is still the next calendar day.
  NewCalendarEvent longDay = allDay;
  longDay.startTime = longDay.endTime = DateTime::local(2025, 10, 26);
  EXPECT_EQ(Calendar::eventBody(longDay).value("end").toObject().value("date").toString(), QStringLiteral("2025-10-27"));

  NewCalendarEvent timed{.title = "Call", .startTime = DateTime::local(2025, 3, 7, 9), .endTime = DateTime::local(2025, 3, 7, 10),
                         .description = "Agenda", .location = "Room 1", .reminderMinutes = QList<int>{10, 60},
                         .recurrenceRule = "RRULE:FREQ=WEEKLY;INTERVAL=2", .timeZone = "Asia/Seoul"};
  const QJsonObject t = Calendar::eventBody(timed);
  // The timed start is the UTC instant with a Z suffix in place of +00:00, plus the event's zone
  // as timeZone. Parsing it back must give the same microsecond.
  EXPECT_EQ(t.value("start").toObject(), (QJsonObject{{"dateTime", utc(timed.startTime).replace("+00:00", "Z")}, {"timeZone", "Asia/Seoul"}}));
  EXPECT_EQ(LocalDateTime::parse(t.value("start").toObject().value("dateTime").toString()).microsecondsSinceEpoch(),
            timed.startTime.microsecondsSinceEpoch());
  EXPECT_EQ(t.value("description").toString(), QStringLiteral("Agenda"));
  EXPECT_EQ(t.value("location").toString(), QStringLiteral("Room 1"));
  // Each reminder minute becomes a popup override, in list order, with useDefault false.
  EXPECT_EQ(QJsonDocument(t.value("reminders").toObject()).toJson(QJsonDocument::Compact),
            QByteArray(R"({"overrides":[{"method":"popup","minutes":10},{"method":"popup","minutes":60}],"useDefault":false})"));
  EXPECT_EQ(t.value("recurrence").toArray(), QJsonArray{"RRULE:FREQ=WEEKLY;INTERVAL=2"});
  // An empty reminder list, a null rule and a reset description each leave their key out of the
  // body rather than writing an empty value.
  timed.reminderMinutes = QList<int>{};
  timed.recurrenceRule = QString();
  timed.description.reset();
  const QJsonObject plain = Calendar::eventBody(timed);
  EXPECT_FALSE(plain.contains("reminders") || plain.contains("recurrence") || plain.contains("description"));
}

// --- Insert and its one retry ---

TEST_F(GoogleCalendarTest, InsertRetriesOnceAndNeverTwiceCreates) {
  // Each case shows one path. A 401 is met by a token refresh, a userinfo call and one repeat. A
  // 503 is met by one repeat; a second 503, or a 403, ends with nothing. When the first answer is
  // lost, the repeat gets 409 and a GET then fetches the stored event, so Google holds one new
  // event, not two.
  struct Case {
    const char* name;
    std::function<void()> arrange;
    bool created;
    QStringList calls;
  } cases[] = {
      {"plain", [] {}, true, {"POST events 200"}},
      {"token refused: silent sign-in, then again", [this] { google.expireAccessTokens(); }, true,
       {"POST events 401", "POST /token 200", "GET /oauth2/v2/userinfo 200", "POST events 200"}},
      {"server error", [this] { google.failNext(1, 503, {}, kEvents); }, true, {"POST events 503", "POST events 200"}},
      {"answer lost after Google stored it", [this] { google.dropAnswerNext(1, kEvents); }, true,
       {"POST events 0", "POST events 409", "GET events 200"}},
      {"two failures", [this] { google.failNext(2, 503, {}, kEvents); }, false, {"POST events 503", "POST events 503"}},
      {"refused outright", [this] { google.failNext(1, 403, {}, kEvents); }, false, {"POST events 403"}},
  };
  // All cases share one fixture, so the log is cleared and the event count read again per case, as
  // earlier cases have already added events.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    google.clearLog();
    const int before = calendar.events().size();
    c.arrange();
    NewCalendarEvent e{.title = "Dentist", .startTime = onDay(1, 9), .endTime = onDay(1, 10), .timeZone = "Asia/Seoul"};
    const std::optional<QJsonObject> created = await(Calendar::addEvent(e));
    EXPECT_EQ(created.has_value(), c.created);
    EXPECT_EQ(calls(), c.calls);
    EXPECT_EQ(calendar.events().size(), before + (c.created ? 1 : 0));
    if (created) {
      EXPECT_TRUE(QRegularExpression("^[a-v0-9]{5,1024}$").match(created->value("id").toString()).hasMatch());
      // The returned object is the event Google stored: looked up by its id, it carries the
      // inserted title.
      EXPECT_EQ(calendar.event(created->value("id").toString()).value("summary").toString(), QStringLiteral("Dentist"));
    }
  }
}

// Google's checks answer 400 for an end before the start, an unknown zone name and six reminders.
// Each event is sent once, not repeated, and nothing is stored.
TEST_F(GoogleCalendarTest, GooglesChecksRefuseABadEvent) {
  NewCalendarEvent backwards{.title = "x", .startTime = onDay(1, 10), .endTime = onDay(1, 9), .timeZone = "Asia/Seoul"};
  EXPECT_FALSE(await(Calendar::addEvent(backwards)).has_value());
  NewCalendarEvent badZone{.title = "x", .startTime = onDay(1, 9), .endTime = onDay(1, 10), .timeZone = "Mars/Base"};
  EXPECT_FALSE(await(Calendar::addEvent(badZone)).has_value());
  NewCalendarEvent manyReminders{.title = "x", .startTime = onDay(1, 9), .endTime = onDay(1, 10),
                                 .reminderMinutes = QList<int>{1, 2, 3, 4, 5, 6}, .timeZone = "UTC"};
  EXPECT_FALSE(await(Calendar::addEvent(manyReminders)).has_value());
  EXPECT_EQ(calls(), (QStringList{"POST events 400", "POST events 400", "POST events 400"}));
  EXPECT_TRUE(calendar.events().isEmpty());
}

// Once resetForTest has dropped the sign-in, each call fails in its own way: nullopt, false, an
// empty list, or a thrown CalendarError. No request reaches the GoogleStandIn.
TEST_F(GoogleCalendarTest, WithoutSignInNothingIsSent) {
  Calendar::resetForTest();
  EXPECT_FALSE(await(Calendar::addEvent({.title = "x", .startTime = onDay(1), .endTime = onDay(1), .isAllDay = true})));
  EXPECT_FALSE(await(Calendar::deleteEvent("abcdef")));
  EXPECT_TRUE(await(Calendar::getFutureEvents()).isEmpty());
  QFuture<CalendarSyncResult> pull = Calendar::syncFromGoogle();
  ASSERT_TRUE(waitForFuture(pull));
  // The failure travels in the future as an exception, and waitForFinished rethrows it.
  EXPECT_THROW(pull.waitForFinished(), CalendarError);
  EXPECT_TRUE(google.requests().isEmpty());
}

// --- Delete ---

TEST_F(GoogleCalendarTest, DeleteTakesTheIdAsOneSegment) {
  // The first delete gets 204 and the second gets 410; both count as deleted. An unknown id gets
  // 404 and returns false.
  const QString id = calendar.createEvent(timedEvent("x", onDay(2, 9), onDay(2, 10))).value("id").toString();
  EXPECT_TRUE(await(Calendar::deleteEvent(id)));
  EXPECT_TRUE(await(Calendar::deleteEvent(id)));  // 410: already gone counts as deleted
  EXPECT_FALSE(await(Calendar::deleteEvent("abcde12345")));
  // An id holding ../ is sent unchanged under the events path, so it is logged at kEvents plus the
  // raw id and answered 404 there like any unknown event.
  EXPECT_FALSE(await(Calendar::deleteEvent("../../../oauth2/v2/userinfo")));
  EXPECT_EQ(calls(), (QStringList{"DELETE events 204", "DELETE events 410", "DELETE events 404", "DELETE events 404"}));
  EXPECT_EQ(google.requests().last().path, kEvents + QStringLiteral("/../../../oauth2/v2/userinfo"));
}

// --- Listing ---

TEST_F(GoogleCalendarTest, ListsEveryPageOfTheWindowAndFailsLoudly) {
  // With pages of two events, the service must fetch several pages to list the window.
  calendar.setPageSize(2);
  const auto [from, to] = Calendar::window(Clock::now());
  for (int i = 1; i <= 5; ++i) calendar.createEvent(timedEvent(QString::number(i), onDay(i, 9), onDay(i, 10)));
  // The window leaves out an event that ends exactly at its start and one that starts exactly at
  // its end. It keeps one that began before the window and runs into it.
  calendar.createEvent(timedEvent("ended at the window's start", from.addSeconds(-3600), from));
  calendar.createEvent(timedEvent("starts at the window's end", to, to.addSeconds(3600)));
  calendar.createEvent(timedEvent("runs into the window", from.addSeconds(-3600), from.addSeconds(60)));
  const QList<QJsonObject> events = await(Calendar::getFutureEvents());
  QStringList titles;
  for (const QJsonObject& e : events) titles << e.value("summary").toString();
  // The list is ordered by start time, so the event begun before the window comes first.
  EXPECT_EQ(titles, (QStringList{"runs into the window", "1", "2", "3", "4", "5"}));
  // Six events fall in the window and each page holds two, so three listing requests are made.
  EXPECT_EQ(google.count(kEvents), 3);
  const QUrlQuery first = google.requests().first().query;
  EXPECT_EQ(first.queryItemValue("singleEvents"), QStringLiteral("true"));
  EXPECT_EQ(first.queryItemValue("orderBy"), QStringLiteral("startTime"));
  // timeMin and timeMax must name the same instants as Calendar::window, whatever text form they
  // take.
  EXPECT_EQ(LocalDateTime::parse(first.queryItemValue("timeMin", QUrl::FullyDecoded)).microsecondsSinceEpoch(),
            from.microsecondsSinceEpoch());
  EXPECT_EQ(LocalDateTime::parse(first.queryItemValue("timeMax", QUrl::FullyDecoded)).microsecondsSinceEpoch(),
            to.microsecondsSinceEpoch());

  google.clearLog();
  // Two 500 answers in a row make the listing throw CalendarError rather than return part of the
  // list.
  google.failNext(2, 500, {}, kEvents);
  QFuture<QList<QJsonObject>> failing = Calendar::getFutureEvents();
  ASSERT_TRUE(waitForFuture(failing));
  EXPECT_THROW(failing.waitForFinished(), CalendarError);
}

// From 31 August 2025 at 15:20, the window starts at that day's local midnight. Six months on is
// 31 February 2026, which carries past February's 28 days to 3 March.
TEST(GoogleCalendarWindowTest, SixMonthsFromTodayCarryingShortMonths) {
  auto [from, to] = Calendar::window(DateTime::local(2025, 8, 31, 15, 20));
  EXPECT_TRUE(from.isAtSameMomentAs(DateTime::local(2025, 8, 31)));
  EXPECT_TRUE(to.isAtSameMomentAs(DateTime::local(2026, 3, 3)));  // 31 February carried
}

// --- Pull ---

TEST_F(GoogleCalendarTest, PullAddsRefreshesAndRemovesWithExactCounts) {
  // On Google: a timed event, an all-day one, one edited later, one left alone, one tombstoned here.
  const QString timed = calendar.createEvent(timedEvent("Standup", onDay(1, 8), onDay(1, 9), "America/New_York")).value("id").toString();
  calendar.createEvent({{"summary", "Holiday"}, {"start", QJsonObject{{"date", day(onDay(7))}}}, {"end", QJsonObject{{"date", day(onDay(8))}}}});
  const QString edited = calendar.createEvent(timedEvent("Review", onDay(3, 14), onDay(3, 15))).value("id").toString();
  const QString kept = calendar.createEvent(timedEvent("Gym {{SECURED:7}}", onDay(4, 18), onDay(4, 19))).value("id").toString();
  const QString tombstoned = calendar.createEvent(timedEvent("Deleted here", onDay(5, 9), onDay(5, 10))).value("id").toString();
  const QString goneLater = calendar.createEvent(timedEvent("Cancelled", onDay(6, 9), onDay(6, 10))).value("id").toString();
  // The tombstoned event already has memo tm here. The pull must neither add a second memo for it
  // nor remove tm.
  BoxwellService::addCalendarTombstone(tombstoned);
  MemoPtr tombstonedMemo = Memo::create("tm", "Deleted here", onDay(5), onDay(5, 9), Clock::now(), {.calendarEventId = tombstoned});
  BoxwellService::addMemo(tombstonedMemo);
  // A memo of a past event lies outside the window and is left alone.
  MemoPtr past = Memo::create("past", "Last month", onDay(-30), onDay(-30, 9), Clock::now(), {.calendarEventId = "pastevent"});
  past->eventEndTime = onDay(-30, 10);
  BoxwellService::addMemo(past);

  // Six events are on Google and one is tombstoned, so five memos are added. With tm and past,
  // that makes seven memos.
  EXPECT_EQ(await(Calendar::syncFromGoogle()), (CalendarSyncResult{5, 0, 0}));
  const int memos = BoxwellService::getAllMemos().size();
  EXPECT_EQ(memos, 7);
  const MemoPtr standup = BoxwellService::findMemoByOriginId(timed);
  ASSERT_TRUE(standup);
  // Filed under the local day at 08:00, whatever the zone it is labelled with.
  EXPECT_EQ(standup->timestamp.fields().hour, 8);
  EXPECT_TRUE(standup->date.isAtSameMomentAs(onDay(1)));
  // The zone label from Google is kept on the memo, apart from the local time it is filed under.
  EXPECT_EQ(standup->eventTimezone, std::optional<QString>("America/New_York"));
  EXPECT_EQ(standup->calendarEventId, std::optional<QString>(timed));
  for (const MemoPtr& m : BoxwellService::getAllMemos()) {
    if (m->content != QLatin1String("Holiday")) continue;
    EXPECT_TRUE(m->timestamp.isAtSameMomentAs(onDay(7)));
    EXPECT_TRUE(m->eventEndTime->isAtSameMomentAs(onDay(8)));
  }
  // Text from Google is kept as it is: the {{SECURED:7}} marker stays in the content and no
  // encrypted segment is made from it.
  EXPECT_EQ(BoxwellService::findMemoByOriginId(kept)->content, QStringLiteral("Gym {{SECURED:7}}"));
  EXPECT_TRUE(BoxwellService::findMemoByOriginId(kept)->encryptedSegments.isEmpty());

  // The same pull again changes nothing.
  EXPECT_EQ(await(Calendar::syncFromGoogle()), (CalendarSyncResult{0, 0, 0}));

  // Edited on Google before it starts: the memo takes the edit in (an edit is never lost).
  spinEventLoop(5);
  calendar.editEvent(edited, {{"summary", "Review (moved)"}, {"location", "Room 2"}});
  calendar.removeEvent(goneLater);
  // The TailscaleService status is set to disconnected, and the pull still refreshes the edited
  // memo and removes the cancelled one.
  TailscaleService::statusNotifier().set(TailscaleStatus::disconnected);
  // The memo id is read before the pull, because afterwards only its tombstone remains.
  const QString goneMemo = BoxwellService::findMemoByOriginId(goneLater)->id;
  // One memo is refreshed and one removed; nothing is added.
  EXPECT_EQ(await(Calendar::syncFromGoogle()), (CalendarSyncResult{0, 1, 1}));
  const MemoPtr review = BoxwellService::findMemoByOriginId(edited);
  EXPECT_EQ(review->content, QStringLiteral("Review (moved)"));
  EXPECT_EQ(review->eventLocation, std::optional<QString>("Room 2"));
  EXPECT_TRUE(review->updatedAt.has_value());
  // The memo of the event removed on Google is deleted and tombstoned. tm, whose event is
  // tombstoned, and past, outside the window, both stay.
  EXPECT_FALSE(BoxwellService::getMemoById(goneMemo));
  EXPECT_TRUE(BoxwellService::isTombstoned(goneMemo));
  EXPECT_TRUE(BoxwellService::getMemoById("tm"));
  EXPECT_TRUE(BoxwellService::getMemoById("past"));
}

// Dropped connections fail the listing, and a pull that could not list must not read the missing
// event as removed: the memo stays and gets no tombstone.
TEST_F(GoogleCalendarTest, AFailedListingRemovesNothing) {
  MemoPtr m = Memo::create("m", "Call", onDay(2), onDay(2, 9), Clock::now(), {.calendarEventId = "notongoogle"});
  BoxwellService::addMemo(m);
  google.dropNext(2, kEvents);
  QFuture<CalendarSyncResult> pull = Calendar::syncFromGoogle();
  ASSERT_TRUE(waitForFuture(pull));
  EXPECT_THROW(pull.waitForFinished(), CalendarError);
  EXPECT_TRUE(BoxwellService::getMemoById("m"));
  EXPECT_FALSE(BoxwellService::isTombstoned("m"));
}

TEST_F(GoogleCalendarTest, EventsWithoutIdOrStartAreSkipped) {
  const QList<QJsonObject> events{
      QJsonObject{{"summary", "no id"}, {"start", QJsonObject{{"date", day(onDay(1))}}}},
      QJsonObject{{"id", "nostart1"}, {"summary", "no start"}, {"start", QJsonObject{}}},
  };
  // The memo of the event without a start is kept: its id was seen.
  BoxwellService::addMemo(Memo::create("k", "kept", onDay(1), onDay(1, 9), Clock::now(), {.calendarEventId = "nostart1"}));
  // applyEvents is called directly with the list. Neither event adds, refreshes or removes a memo,
  // and k remains the only memo.
  EXPECT_EQ(Calendar::applyEvents(events, Clock::now()), (CalendarSyncResult{0, 0, 0}));
  EXPECT_EQ(BoxwellService::getAllMemos().size(), 1);
}

// --- Series made here ---

TEST_F(GoogleCalendarTest, ASeriesMadeHereSurvivesThePullUnchanged) {
  // Three series are made here: a daily timed one, a two-weekly timed one and a monthly all-day
  // one.
  makeSeries("Standup", onDay(1, 9), onDay(1, 9, 30), false, "RRULE:FREQ=DAILY");
  makeSeries("Gym", onDay(2, 19), onDay(2, 21), false, "RRULE:FREQ=WEEKLY;INTERVAL=2");
  makeSeries("Rent", onDay(3), onDay(3), true, "RRULE:FREQ=MONTHLY");
  const QMap<QString, QString> before = memoSnapshot();
  // Their copies make more than 150 memos, and a pull must leave the sync text of every one
  // unchanged.
  ASSERT_GT(before.size(), 150);
  EXPECT_EQ(await(Calendar::syncFromGoogle()), (CalendarSyncResult{0, 0, 0}));
  EXPECT_EQ(memoSnapshot(), before);
}

TEST_F(GoogleCalendarTest, DeletingOneCopyOrTheRestReachesGoogle) {
  const MemoPtr first = makeSeries("Standup", onDay(1, 9), onDay(1, 9, 30), false, "RRULE:FREQ=DAILY");
  ASSERT_TRUE(first);
  const QString series = *first->calendarEventId;
  QList<MemoPtr> copies;
  // Copies share the first memo's id as recurrenceGroupId but have ids of their own. Sorted by
  // date, copies[2] is the third copy after the first memo.
  for (const MemoPtr& m : BoxwellService::getAllMemos()) {
    if (m->recurrenceGroupId == first->id && m->id != first->id) copies << m;
  }
  std::sort(copies.begin(), copies.end(), [](const MemoPtr& a, const MemoPtr& b) { return a->date.isBefore(b->date); });
  ASSERT_GT(copies.size(), 10);
  const int total = BoxwellService::getAllMemos().size();

  // This one only: that occurrence goes on Google, the series stays.
  auto one = MemoDeletion::deleteRecurring(copies[2], MemoDeletion::RecurringChoice::thisEventOnly);
  ASSERT_TRUE(waitForFuture(one));
  // calendarEventNotDeleted false means the deletion reached Google, yet the series event itself
  // is still there.
  EXPECT_FALSE(one.result().calendarEventNotDeleted);
  EXPECT_TRUE(calendar.event(series).contains("id"));
  // The following pull does not bring the deleted occurrence back, so one memo fewer remains.
  EXPECT_EQ(await(Calendar::syncFromGoogle()), (CalendarSyncResult{0, 0, 0}));
  EXPECT_EQ(BoxwellService::getAllMemos().size(), total - 1);

  // This and the following: the series ends before it on Google; the next pull brings none back.
  auto rest = MemoDeletion::deleteRecurring(copies[5], MemoDeletion::RecurringChoice::thisAndFutureEvents);
  ASSERT_TRUE(waitForFuture(rest));
  EXPECT_FALSE(rest.result().calendarEventNotDeleted);
  // The series rule on Google now carries UNTIL, which ends the series before copies[5].
  const QString rule = calendar.event(series).value("recurrence").toArray().first().toString();
  EXPECT_TRUE(rule.contains("UNTIL=")) << rule.toStdString();
  const int left = BoxwellService::getAllMemos().size();
  // Left are the first memo and copies[0] to copies[4], less copies[2] deleted above: 1 + 5 - 1 =
  // 5.
  EXPECT_EQ(left, 1 + 5 - 1);
  EXPECT_EQ(await(Calendar::syncFromGoogle()), (CalendarSyncResult{0, 0, 0}));
  EXPECT_EQ(BoxwellService::getAllMemos().size(), left);

  // From the first: the whole series goes.
  auto all = MemoDeletion::deleteRecurring(first, MemoDeletion::RecurringChoice::thisAndFutureEvents);
  ASSERT_TRUE(waitForFuture(all));
  // Deleting from the first memo removes the series event on Google and every memo here.
  EXPECT_FALSE(calendar.event(series).contains("id"));
  EXPECT_TRUE(BoxwellService::getAllMemos().isEmpty());
}

}  // namespace

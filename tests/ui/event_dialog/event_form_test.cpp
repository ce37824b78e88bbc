// test-tz: Europe/Berlin Asia/Seoul
#include "ui/event_dialog/event_form.h"

#include <gtest/gtest.h>

#include "core/base/local_date_time.h"

namespace {

// At 23:40 the default start is the current hour, 23:00, and the default end is an hour later,
// wrapping to 00:00.
TEST(EventFormTest, DefaultTimesFollowTheClock) {
  const DateTime late = DateTime::local(2025, 3, 7, 23, 40);
  EXPECT_EQ(EventForm::initialStart(late), QTime(23, 0));
  EXPECT_EQ(EventForm::initialEnd(late), QTime(0, 0));
  // Opened at 23:40 and saved as it is: the end is at 00:00 the next day, one hour later.
  const auto t = EventForm::times(late, false, QTime(23, 0), QTime(0, 0));
  EXPECT_TRUE(t.end.isAtSameMomentAs(DateTime::local(2025, 3, 8)));
  EXPECT_EQ(t.end.microsecondsSinceEpoch() - t.start.microsecondsSinceEpoch(), 3600LL * 1'000'000);
}

// When the start reaches or passes the end, the end moves to the start plus one hour. So 14:30
// gives 15:30, 23:30 wraps to 00:30, and an equal 15:00 gives 16:00. An end still after the start,
// 15:00 after 9:00, is kept.
TEST(EventFormTest, TheStartPushesTheEnd) {
  struct Case {
    QTime start, end, expected;
  } cases[] = {
      {QTime(14, 30), QTime(14, 0), QTime(15, 30)},
      {QTime(23, 30), QTime(12, 0), QTime(0, 30)},
      {QTime(9, 0), QTime(15, 0), QTime(15, 0)},
      {QTime(15, 0), QTime(15, 0), QTime(16, 0)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EventForm::endAfterStartChange(c.start, c.end), c.expected) << c.start.toString().toStdString();
  }
}

// Both parsers trim blanks and accept whole numbers only. Reminders allow 0 to 40320. Intervals
// reject 0 and anything above 1000. Empty, negative, fractional or non-numeric text gives nullopt
// for both.
TEST(EventFormTest, ReminderAndIntervalFields) {
  struct Case {
    const char* text;
    std::optional<int> minutes;
    std::optional<int> interval;
  } cases[] = {
      {"0", 0, std::nullopt}, {"90", 90, 90},        {"", std::nullopt, std::nullopt},
      {"abc", std::nullopt, std::nullopt},           {"-5", std::nullopt, std::nullopt},
      {"40320", 40320, std::nullopt},                {"40321", std::nullopt, std::nullopt},
      {"1000", 1000, 1000},                          {"1001", 1001, std::nullopt},
      {" 2 ", 2, 2},                                 {"2.5", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EventForm::parseReminderMinutes(c.text), c.minutes) << c.text;
    EXPECT_EQ(EventForm::parseInterval(c.text), c.interval) << c.text;
  }
  // -1 gives no list at all. A positive choice is used as it is and ignores the text. -2 takes the
  // custom text and gives nullopt when that text is out of range, as 99999 is.
  EXPECT_EQ(EventForm::reminderList(-1, "10"), std::nullopt);
  EXPECT_EQ(EventForm::reminderList(60, ""), (QList<int>{60}));
  EXPECT_EQ(EventForm::reminderList(-2, "90"), (QList<int>{90}));
  EXPECT_EQ(EventForm::reminderList(-2, "99999"), std::nullopt);
}

TEST(EventFormTest, TheRepeatRule) {
  int interval = 0;
  EXPECT_EQ(EventForm::repeatRule("WEEKLY", "2", &interval), std::optional<QString>("RRULE:FREQ=WEEKLY;INTERVAL=2"));
  EXPECT_EQ(interval, 2);
  // An invalid interval falls back to 1: the rule then has no INTERVAL part, and the out-parameter
  // reads 1.
  for (const char* bad : {"0", "-1", "x", ""}) {
    EXPECT_EQ(EventForm::repeatRule("WEEKLY", bad, &interval), std::optional<QString>("RRULE:FREQ=WEEKLY")) << bad;
    EXPECT_EQ(interval, 1);
  }
  // "none" gives no rule, whatever the interval text.
  EXPECT_EQ(EventForm::repeatRule("none", "3"), std::nullopt);
}

TEST(EventFormTest, TimesOfASave) {
  const DateTime day = DateTime::local(2025, 10, 25, 15, 0);  // the date may carry a time of day
  // All-day saves put both start and end at midnight of the date. A timed end equal to or before
  // the start rolls to the next day. The date's own 15:00 is dropped in every case.
  struct Case {
    const char* name;
    bool allDay;
    QTime start, end;
    DateTime expectedStart, expectedEnd;
  } cases[] = {
      {"all day", true, QTime(9, 0), QTime(10, 0), DateTime::local(2025, 10, 25), DateTime::local(2025, 10, 25)},
      {"timed", false, QTime(9, 0), QTime(10, 30), DateTime::local(2025, 10, 25, 9), DateTime::local(2025, 10, 25, 10, 30)},
      {"end the same as the start: a day later", false, QTime(9, 0), QTime(9, 0), DateTime::local(2025, 10, 25, 9),
       DateTime::local(2025, 10, 26, 9)},
      // The Berlin fall-back night: still 02:00 by the wall clock the next morning.
      {"overnight", false, QTime(22, 0), QTime(2, 0), DateTime::local(2025, 10, 25, 22), DateTime::local(2025, 10, 26, 2)},
  };
  for (const Case& c : cases) {
    const auto t = EventForm::times(day, c.allDay, c.start, c.end);
    EXPECT_TRUE(t.start.isAtSameMomentAs(c.expectedStart)) << c.name;
    EXPECT_TRUE(t.end.isAtSameMomentAs(c.expectedEnd)) << c.name << ": " << LocalDateTime::format(t.end).toStdString();
  }
}

// The memo's content is the title, then a newline and the description. The all-day times are
// midnight of the date. A rule makes the memo its own recurrence group, and createdAt is the
// passed now.
TEST(EventFormTest, TheMemoOfASave) {
  EventForm::Values v;
  v.date = DateTime::local(2025, 3, 7);
  v.title = "Dentist";
  v.description = "Bring the card";
  v.location = "Clinic";
  v.allDay = true;
  v.rule = "RRULE:FREQ=WEEKLY";
  v.timeZone = "Asia/Tokyo";
  const DateTime now = DateTime::local(2025, 3, 1, 12);
  MemoPtr m = EventForm::memo(v, "ev123", now);
  EXPECT_EQ(m->content, QStringLiteral("Dentist\nBring the card"));
  EXPECT_TRUE(m->timestamp.isAtSameMomentAs(DateTime::local(2025, 3, 7)));
  EXPECT_TRUE(m->eventEndTime->isAtSameMomentAs(DateTime::local(2025, 3, 7)));
  EXPECT_EQ(m->calendarEventId, std::optional<QString>("ev123"));
  EXPECT_EQ(m->recurrenceGroupId, std::optional<QString>(m->id));
  EXPECT_EQ(m->recurrenceRule, v.rule);
  EXPECT_EQ(m->eventTimezone, std::optional<QString>("Asia/Tokyo"));
  EXPECT_EQ(m->eventLocation, std::optional<QString>("Clinic"));
  EXPECT_TRUE(m->createdAt.isAtSameMomentAs(now));

  // Without a description or rule, content is the title alone and neither a group id nor a rule is
  // set.
  v.description.reset();
  v.rule.reset();
  MemoPtr plain = EventForm::memo(v, "ev124", now);
  EXPECT_EQ(plain->content, QStringLiteral("Dentist"));
  EXPECT_FALSE(plain->recurrenceGroupId || plain->recurrenceRule);

  // The calendar event carries the same all-day flag, the same midnight start and end, and the
  // same time zone as the values.
  const NewCalendarEvent e = EventForm::calendarEvent(v);
  EXPECT_TRUE(e.isAllDay);
  EXPECT_TRUE(e.startTime.isAtSameMomentAs(DateTime::local(2025, 3, 7)));
  EXPECT_TRUE(e.endTime.isAtSameMomentAs(DateTime::local(2025, 3, 7)));
  EXPECT_EQ(e.timeZone, QStringLiteral("Asia/Tokyo"));
}

TEST(EventFormTest, TheKoreanDateRow) {
  // The hour in the date does not appear in the Korean row. The zone list holds 15 entries, from
  // Asia/Seoul to UTC.
  EXPECT_EQ(EventForm::koreanDate(DateTime::local(2025, 3, 7, 15)), QString::fromUtf8("2025년 3월 7일 (금)"));
  EXPECT_EQ(EventForm::timeZones().size(), 15);
  EXPECT_EQ(EventForm::timeZones().first(), QStringLiteral("Asia/Seoul"));
  EXPECT_EQ(EventForm::timeZones().last(), QStringLiteral("UTC"));
}

}  // namespace

// test-main: widgets
// test-tz: UTC Asia/Seoul Europe/Berlin
#include "ui/cards/calendar_event_body.h"

#include <QLabel>
#include <gtest/gtest.h>

#include "ui/kit/app_shell.h"
#include "ui/cards/memo_card_state.h"
#include "ui/cards/memo_text_view.h"

namespace {

// Builds a calendar-event memo with event id g1. The date argument is the local midnight of the
// start's local day, so a start given in UTC still falls on the day it shows in local time.
MemoPtr event(DateTime start, std::optional<DateTime> end, const QString& content = QStringLiteral("Standup"),
              std::optional<QString> location = {}) {
  const DateTime day = DateTime::local(start.toLocal().year(), start.toLocal().month(), start.toLocal().day());
  return Memo::create("e", content, day, start, start,
                      {.calendarEventId = QStringLiteral("g1"), .eventEndTime = end, .eventLocation = location});
}

// timeText is given the all-day label directly, so no locale is needed here. The rows show that a
// span from one local midnight to a later one reads as the label, and that a midnight start with
// no end shows only its time. Seconds are ignored, and UTC inputs are converted to local time
// first. Every value is built with DateTime::local, so the expected text holds in each zone the
// file runs under.
TEST(CalendarEventBody, AllDayAndTimeRangeTable) {
  struct Case {
    const char* name;
    DateTime start;
    std::optional<DateTime> end;
    const char* shown;
  };
  const Case cases[] = {
      {"midnight to next midnight", DateTime::local(2025, 3, 30), DateTime::local(2025, 3, 31), "All day"},
      {"several days", DateTime::local(2025, 3, 1), DateTime::local(2025, 3, 4), "All day"},
      {"midnight without an end", DateTime::local(2025, 3, 30), std::nullopt, "00:00"},
      {"seconds are not looked at", DateTime::local(2025, 3, 30, 0, 0, 59), DateTime::local(2025, 3, 31, 0, 0, 30), "All day"},
      {"a range", DateTime::local(2025, 3, 30, 9), DateTime::local(2025, 3, 30, 10, 30), "09:00 - 10:30"},
      {"ends at midnight only", DateTime::local(2025, 3, 30, 22), DateTime::local(2025, 3, 31), "22:00 - 00:00"},
      {"UTC values shown in local time", DateTime::local(2025, 7, 1, 9).toUtc(), DateTime::local(2025, 7, 1, 10).toUtc(), "09:00 - 10:00"},
      {"UTC values of local midnights", DateTime::local(2025, 7, 1).toUtc(), DateTime::local(2025, 7, 2).toUtc(), "All day"},
  };
  for (const Case& c : cases) {
    // Names the failing row, since one loop checks every case.
    SCOPED_TRACE(c.name);
    const MemoPtr m = event(c.start, c.end);
    EXPECT_EQ(CalendarEventBody::timeText(*m, QStringLiteral("All day")), QString::fromUtf8(c.shown));
  }
}

// The first content line becomes the title and the rest, if any, the description. A trailing
// newline alone leaves no description, and a secured placeholder shows as one object-replacement
// character.
TEST(CalendarEventBody, TitleDescriptionAndLocation) {
  AppShell::localeNotifier().set(QStringLiteral("en"));
  const DateTime start = DateTime::local(2025, 3, 30, 9);
  struct Case {
    QString content;
    QString title;
    std::optional<QString> description;  // nothing: no description shown
  };
  const Case cases[] = {
      {"One line", "One line", std::nullopt},
      {"Title\nfirst\nsecond", "Title", QStringLiteral("first\nsecond")},
      {"Title\n", "Title", std::nullopt},
      {"Call\npin {{SECURED:0}}", "Call", QStringLiteral("pin \uFFFC")},  // a secured segment is a chip
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content.toStdString());
    // A 30-minute event (1800 s) with a location, so the location row is expected in every case.
    MemoCardState card(event(start, start.addSeconds(1800), c.content, QStringLiteral("Room 4")));
    CalendarEventBody body(&card);
    auto* title = body.findChild<QLabel*>(QStringLiteral("title"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), c.title);
    auto* description = body.findChild<MemoTextView*>(QStringLiteral("description"));
    EXPECT_EQ(description != nullptr, c.description.has_value());
    if (description && c.description) {
      EXPECT_EQ(description->displayedText(), *c.description);
    }
    EXPECT_NE(body.findChild<QWidget*>(QStringLiteral("location")), nullptr);
  }
}

}  // namespace

#pragma once

#include <QFuture>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>
#include <stdexcept>
#include <utility>

#include "core/base/date_time.h"
#include "core/memos/memo.h"

// A calendar request that failed (after its retry), or a pull without a calendar client.
class CalendarError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The outcome of one pull.
struct CalendarSyncResult {
  int added = 0;
  int updated = 0;
  int removed = 0;
  bool operator==(const CalendarSyncResult&) const = default;
};

// An event to create.
struct NewCalendarEvent {
  QString title;
  DateTime startTime;  // local wall-clock times of this machine
  DateTime endTime;
  bool isAllDay = false;
  std::optional<QString> description;
  std::optional<QString> location;
  std::optional<QList<int>> reminderMinutes;  // popup reminders; none: Google's defaults
  std::optional<QString> recurrenceRule;      // "RRULE:..."
  QString timeZone;                           // IANA name; labels a timed event
};

// The Google Calendar client of the signed-in account on the calendar "primary", and the sign-in
// as the rest of the app reaches it: signing in (and silently) sets up the calendar client,
// signing out removes it. A request whose token is refused (401) signs in again silently and is
// sent once more; one that failed in transit or with a server error (5xx, 429) is sent once more.
// Every request has a time limit. UI thread.
class GoogleCalendarService {
 public:
  static constexpr int kMaxListPages = 100;

  // Interactive sign-in, then the calendar client; the sign-in's result. Never fails.
  static QFuture<bool> signIn();
  // Sign-in from the stored refresh token without a window, then the calendar client; false when
  // no token is stored or the exchange fails. Never fails.
  static QFuture<bool> signInSilently();
  // Signs out, drops the calendar client and deletes the setting "preferredGoogleAccountId".
  static QFuture<void> signOut();

  // Creates the event under an id of the app's making (a retry after a lost answer cannot
  // create it twice); the event as Google stored it, or none (not signed in, or it failed).
  // Never fails.
  static QFuture<std::optional<QJsonObject>> addEvent(const NewCalendarEvent& event);
  // The insert body of an event (without its id).
  static QJsonObject eventBody(const NewCalendarEvent& event);

  // Deletes the event (a series, or one occurrence by its instance id); true when Google deleted
  // it now or had already (410). False at once without a calendar connection. Never fails.
  static QFuture<bool> deleteEvent(const QString& eventId);

  // Ends a repeating event on Google before the given occurrence (a copy of the series): the
  // series' rule gets an UNTIL just before it, or the whole series is deleted when it is the
  // first. False without a connection, for a memo of no series, or when Google refused. Never fails.
  static QFuture<bool> endSeriesBefore(const MemoPtr& occurrence);

  // The events (occurrences of repeating ones separately) that overlap the window of six months
  // from today; an empty list without a calendar client. Fails with CalendarError.
  static QFuture<QList<QJsonObject>> getFutureEvents();
  // From 00:00 of `now`'s day to 00:00 of the same day number six months later (carried into the
  // next month when that month is shorter).
  static std::pair<DateTime, DateTime> window(const DateTime& now);

  // Brings the window's events into memos: new events become memos, changed ones refresh theirs,
  // memos whose events are gone are removed (and tombstoned for sync). Calendar tombstones are
  // never brought back. Fails with CalendarError and then changes nothing.
  static QFuture<CalendarSyncResult> syncFromGoogle();

  // The store side of a pull: the listed events of the window around `now` brought into memos.
  // Store errors are thrown (the memo writes are one batch).
  static CalendarSyncResult applyEvents(const QList<QJsonObject>& events, const DateTime& now);

  // A memo mirroring the event; nullptr when it has no id or no start.
  static MemoPtr createMemoFromGoogleEvent(const QJsonObject& event);
  // Refreshes the memo's mirrored fields from the event (nothing when the event has no start).
  static void updateMemoFromGoogleEvent(const MemoPtr& memo, const QJsonObject& event);

  // Whether a calendar client is ready (the user is signed in).
  static bool isConnected();

  static void resetForTest();
};

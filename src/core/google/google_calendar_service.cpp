/*
 * Talks to the "primary" Google Calendar over HTTP with the access token held in a process-wide
 * CalendarState; the sign-in paths fill that token, sign-out clears it, and every request reads it
 * when it is sent. All calls go through request(), which resends once after a 401 (with a silent
 * sign-in first) or after a failure in transit or on the server side. A pull lists the six-month
 * window page by page in getFutureEvents. applyPull then pairs events with memos by event id, or
 * by series id and local day, and writes changed memos in one batch. It deletes and tombstones
 * memos whose events vanished.
 */
#include "core/google/google_calendar_service.h"

#include <QDebug>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QUrlQuery>
#include <QUuid>
#include <memory>
#include <vector>

#include "core/base/clock.h"
#include "core/base/futures.h"
#include "core/base/local_date_time.h"
#include "core/google/google_config.h"
#include "core/google/google_http.h"
#include "core/google/recurrence_service.h"
#include "core/google/windows_google_auth_service.h"
#include "core/store/boxwell_service.h"
#include "core/sync/mesh/tailscale_service.h"
#include "core/sync/sync_service.h"

namespace {

// Cap on one listing page's answer, passed to GoogleHttp in place of its default limit.
constexpr qint64 kMaxPageBytes = 8 * 1024 * 1024;
// Ids longer than this, whether listed by Google or held by a memo, are skipped or refused before
// any URL is built.
constexpr int kMaxEventIdLength = 1024;

// Reached only through state(); a set clientToken is what isConnected() reports as connected.
struct CalendarState {
  // The access token the calendar client was built with; none: no client.
  std::optional<QString> clientToken;
};

// Function-local static, created on first use, so there is one instance for the process.
CalendarState& state() {
  static CalendarState s;
  return s;
}

void log(const QString& line) { qDebug().noquote() << QStringLiteral("[GoogleCalendarService] ") + line; }

// Status 0 means no HTTP answer arrived, so the transport text is all there is; otherwise a 403
// with error code "forbidden" gives "status 403 forbidden", and one without a code gives "status
// 403".
QString describe(const GoogleHttpAnswer& a) {
  if (a.status == 0) return a.transportError;
  const QString code = a.errorCode();
  return QStringLiteral("status %1%2").arg(a.status).arg(code.isEmpty() ? QString() : QStringLiteral(" ") + code);
}

// When the auth service has no access token, the previous client token is kept, so a failed lookup
// does not disconnect.
void initCalendarApi() {
  if (const auto token = WindowsGoogleAuthService::accessToken()) state().clientToken = token;
}

// True only when the silent sign-in worked and a token ended up in the client; request() resends
// after a 401 only then.
QFuture<bool> refreshAuth() {
  return WindowsGoogleAuthService::signInSilently().then([](bool ok) {
    if (!ok) return false;
    initCalendarApi();
    return state().clientToken.has_value();
  });
}

// The events collection, or one event of it with its id as one path segment (a "/" or ".."
// from a memo or a peer cannot reach another path).
QUrl eventsUrl(const std::optional<QString>& eventId = std::nullopt, const QUrlQuery& query = {}) {
  // The slash is added only when missing, so an apiRoot with or without one gives the same path.
  QByteArray url = GoogleConfig::apiRoot().toEncoded();
  if (!url.endsWith('/')) url += '/';
  url += "calendar/v3/calendars/primary/events";
  // Unreserved characters stay as they are, while '/' and every '.' are percent-encoded; "a/b"
  // becomes a%2Fb and ".." becomes %2E%2E, so neither can climb or add a path segment.
  if (eventId) url += '/' + QUrl::toPercentEncoding(*eventId, QByteArray(), ".");
  QUrl result = QUrl::fromEncoded(url, QUrl::StrictMode);
  if (!query.isEmpty()) result.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
  return result;
}

QFuture<GoogleHttpAnswer> sendOnce(const QByteArray& method, const QUrl& url, const QByteArray& body,
                                   qint64 maxBytes = GoogleHttp::kDefaultMaxBytes) {
  // The token is copied when sending, so the resend after refreshAuth() picks up the new one.
  const std::optional<QString> token = state().clientToken;
  // Without a client the answer looks like a transport failure (status 0), so request() resends
  // once at once and gets the same answer.
  if (!token) return Futures::ready(GoogleHttpAnswer{0, {}, {}, QStringLiteral("no calendar client")});
  GoogleHttp::Headers headers{{"Authorization", "Bearer " + token->toUtf8()}, {"Accept", "application/json"}};
  // Only requests with a body (POST, PATCH) declare a content type; GET and DELETE send none.
  if (!body.isEmpty()) headers.push_back({"Content-Type", "application/json; charset=UTF-8"});
  return GoogleHttp::send(method, url, headers, body, GoogleHttp::kDefaultTimeoutMs, maxBytes);
}

// One request with the one retry: after a refused token (401) a silent sign-in first, after a
// failure in transit or on Google's side (5xx, 429) at once. `retried` tells whether it was sent twice.
QFuture<GoogleHttpAnswer> request(const QByteArray& method, const QUrl& url, const QByteArray& body = {},
                                  std::shared_ptr<bool> retried = nullptr, qint64 maxBytes = GoogleHttp::kDefaultMaxBytes) {
  return sendOnce(method, url, body, maxBytes)
      .then([method, url, body, retried, maxBytes](const GoogleHttpAnswer& a) -> QFuture<GoogleHttpAnswer> {
        if (a.ok()) return Futures::ready(a);
        // A 401 is resent only when the silent sign-in succeeded; otherwise the first 401 answer
        // is passed on unchanged.
        if (a.status == 401) {
          return refreshAuth()
              .then([method, url, body, retried, maxBytes, a](bool ok) -> QFuture<GoogleHttpAnswer> {
                if (!ok) return Futures::ready(a);
                // Set before the resend, so addEvent can tell that the first attempt may have
                // arrived.
                if (retried) *retried = true;
                return sendOnce(method, url, body, maxBytes);
              })
              .unwrap();
        }
        // No answer (0), 429 and 5xx are resent without delay; the second answer is final whatever
        // it is.
        if (a.status == 0 || a.status == 429 || a.status >= 500) {
          if (retried) *retried = true;
          return sendOnce(method, url, body, maxBytes);
        }
        // Other answers, such as 404, 409 or 410, go back unchanged for the caller to interpret.
        return Futures::ready(a);
      })
      .unwrap();
}

QString utcText(const DateTime& t) {
  // Whole seconds in UTC with a literal Z; sub-second parts are dropped.
  return t.toUtc().toQDateTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

// Zero-padded to four, two and two digits, giving the yyyy-MM-dd form an all-day event needs.
QString dayText(int64_t y, int m, int d) {
  return QStringLiteral("%1-%2-%3").arg(y, 4, 10, QLatin1Char('0')).arg(m, 2, 10, QLatin1Char('0')).arg(d, 2, 10, QLatin1Char('0'));
}

// A start or end of an event as local time: "dateTime" (an instant) or "date" (00:00 local).
std::optional<DateTime> eventTime(const QJsonObject& when) {
  const QString dateTime = when.value(QStringLiteral("dateTime")).toString();
  // A dateTime wins when both keys are set; an unparsable dateTime gives none rather than falling
  // back to date.
  if (!dateTime.isEmpty()) {
    const auto t = LocalDateTime::tryParse(dateTime);
    if (t) return t->toLocal();
    return std::nullopt;
  }
  const QString date = when.value(QStringLiteral("date")).toString();
  // Only the exact 10-character yyyy-MM-dd form is accepted, and the day is rebuilt as local
  // midnight.
  if (date.size() == 10) {
    const auto t = LocalDateTime::tryParse(date);
    if (t) return DateTime::local(t->year(), t->month(), t->day());
  }
  return std::nullopt;
}

// Local midnight of the instant's local day; used for memo->date and for the all-day comparisons.
DateTime dayOf(const DateTime& t) {
  const DateTime l = t.toLocal();
  return DateTime::local(l.year(), l.month(), l.day());
}

// A missing key or a non-string value gives none, where toString() would give an empty string; the
// mirror comparisons rely on that difference.
std::optional<QString> optionalText(const QJsonObject& o, const char* name) {
  const QJsonValue v = o.value(QLatin1String(name));
  if (!v.isString()) return std::nullopt;
  return v.toString();
}

QString newEventId() {
  // Google's ids use the base32hex digits [a-v0-9]; a UUID's hex digits are among them.
  return QUuid::createUuid().toString(QUuid::Id128).toLower();
}

// Fields of a memo that mirror its event; `keepGroup` keeps the memo's series.
void mirror(const MemoPtr& memo, const QJsonObject& event, const DateTime& start, bool keepGroup) {
  // Fields the event lacks become empty or none, so a location removed on Google clears the
  // memo's.
  memo->content = event.value(QStringLiteral("summary")).toString();
  memo->timestamp = start;
  memo->date = dayOf(start);
  memo->eventEndTime = eventTime(event.value(QStringLiteral("end")).toObject());
  memo->eventLocation = optionalText(event, "location");
  memo->eventTimezone = optionalText(event.value(QStringLiteral("start")).toObject(), "timeZone");
  if (!keepGroup) memo->recurrenceGroupId = optionalText(event, "recurringEventId");
}

// Whether mirroring the event would change the memo (an event touched on Google without a change
// to what the memo shows, such as a series whose end moved, leaves its memos alone).
bool mirrorChanges(const Memo& m, const QJsonObject& event, const DateTime& start, bool keepGroup) {
  // Compares exactly the fields mirror() writes, under the same keepGroup rule, so false here
  // means mirror() would change nothing.
  const std::optional<DateTime> end = eventTime(event.value(QStringLiteral("end")).toObject());
  // Two nones match, a none and a value never do, and two values match by instant rather than by
  // representation.
  auto sameTime = [](const std::optional<DateTime>& a, const std::optional<DateTime>& b) {
    return a.has_value() == b.has_value() && (!a || a->isAtSameMomentAs(*b));
  };
  return m.content != event.value(QStringLiteral("summary")).toString() || !m.timestamp.isAtSameMomentAs(start) ||
         !m.date.isAtSameMomentAs(dayOf(start)) || !sameTime(m.eventEndTime, end) ||
         m.eventLocation != optionalText(event, "location") ||
         m.eventTimezone != optionalText(event.value(QStringLiteral("start")).toObject(), "timeZone") ||
         (!keepGroup && m.recurrenceGroupId != optionalText(event, "recurringEventId"));
}

// Whether a memo's time span overlaps the window the way Google lists events: it ends after the
// window's start and starts before its end (a memo without a length counts when it starts in it).
bool overlaps(const Memo& m, const DateTime& from, const DateTime& to) {
  const DateTime start = m.timestamp;
  // An end not after the start counts as no length. For a window from 10:00 to 12:00, a memo from
  // 09:00 to 10:00 is out (it ends at the start) and one from 09:00 to 10:30 is in. A zero-length
  // memo at 10:00 is in, and one at 12:00 is out.
  const DateTime end = m.eventEndTime && m.eventEndTime->isAfter(start) ? *m.eventEndTime : start;
  if (!start.isBefore(to)) return false;
  if (end.isAfter(from)) return true;
  return end.isAtSameMomentAs(start) && !start.isBefore(from);
}

// Compares calendar days in local time, so two instants minutes apart on either side of local
// midnight differ.
bool sameLocalDay(const DateTime& a, const DateTime& b) {
  const DateTime la = a.toLocal();
  const DateTime lb = b.toLocal();
  return la.year() == lb.year() && la.month() == lb.month() && la.day() == lb.day();
}

CalendarSyncResult applyPull(const QList<QJsonObject>& events, const DateTime& from, const DateTime& to) {
  const DateTime now = Clock::now();
  QList<MemoPtr> candidates;
  QHash<QString, MemoPtr> byId;  // the last in key order stands for an id
  QHash<QString, QList<MemoPtr>> byEventId;
  // Only memos with an event id that overlap the window become candidates, so a pull never removes
  // memos outside it.
  for (const MemoPtr& m : BoxwellService::getAllMemos()) {
    if (!m->calendarEventId || !overlaps(*m, from, to)) continue;
    candidates.push_back(m);
    byId.insert(*m->calendarEventId, m);
    byEventId[*m->calendarEventId].push_back(m);
  }
  // Ids of events deleted here: their events neither create memos nor refresh them.
  const QSet<QString> tombstoned = BoxwellService::getCalendarTombstones();
  QSet<QString> seen;
  QSet<const Memo*> matched;
  CalendarSyncResult result;
  std::vector<std::pair<boxwell::Key, MemoPtr>> writes;
  // Writes are collected and stored together at the end, keyed by memo id.
  auto write = [&writes](const MemoPtr& m) { writes.emplace_back(m->id.toStdString(), m); };

  for (const QJsonObject& event : events) {
    const QString id = event.value(QStringLiteral("id")).toString();
    // Events without an id, or with an overlong one, are skipped and not even marked seen.
    if (id.isEmpty() || id.size() > kMaxEventIdLength) continue;
    // Marked seen before the tombstone check, so a memo still holding a tombstoned event's id
    // survives the removal sweep below.
    seen.insert(id);
    if (tombstoned.contains(id)) continue;
    const std::optional<DateTime> start = eventTime(event.value(QStringLiteral("start")).toObject());
    const QString series = event.value(QStringLiteral("recurringEventId")).toString();

    MemoPtr m = byId.value(id);
    // A memo already paired with an event is not paired again; a second event with the same id
    // falls through to the series lookup or becomes a new memo.
    if (m && matched.contains(m.get())) m = nullptr;
    bool viaSeries = false;
    if (!m && start && !series.isEmpty()) {
      // An occurrence of a series made here: its copy is the one on the same local day.
      qint64 best = -1;
      // Candidates are memos whose event id is the series id, that is, copies of a series created
      // here. Among those on the start's local day, the one closest in time wins. With copies at
      // 08:00 and 18:00 and an occurrence at 09:00, the distances are 1 h and 9 h, so the 08:00
      // copy is chosen.
      for (const MemoPtr& copy : byEventId.value(series)) {
        if (matched.contains(copy.get()) || !sameLocalDay(copy->timestamp, *start)) continue;
        const qint64 distance = std::llabs(copy->timestamp.microsecondsSinceEpoch() - start->microsecondsSinceEpoch());
        if (best < 0 || distance < best) {
          best = distance;
          m = copy;
        }
      }
      viaSeries = m != nullptr;
    }

    // Unpaired events become new memos; createMemoFromGoogleEvent gives nullptr without a start,
    // and such events add nothing.
    if (!m) {
      if (MemoPtr created = GoogleCalendarService::createMemoFromGoogleEvent(event)) {
        write(created);
        ++result.added;
      }
      continue;
    }
    matched.insert(m.get());
    // A paired event without a readable start leaves its memo as it is, and the pairing still
    // protects the memo from removal.
    if (!start) continue;
    // Refreshed when the event changed after the memo last took it in.
    const auto updated = LocalDateTime::tryParse(event.value(QStringLiteral("updated")).toString());
    // A memo never updated counts from its creation. An event updated at 10:05 is considered for a
    // memo last written at 10:00, and one updated at 09:55 is not.
    const DateTime tookIn = m->updatedAt.value_or(m->createdAt);
    // A visible difference is also required, so a newer updated time alone does not rewrite the
    // memo.
    if (updated && updated->isAfter(tookIn) && mirrorChanges(*m, event, *start, viaSeries)) {
      mirror(m, event, *start, viaSeries);
      m->updatedAt = now;
      write(m);
      ++result.updated;
    } else if (!viaSeries && !m->recurrenceGroupId && !series.isEmpty()) {
      m->recurrenceGroupId = series;
      write(m);
    }
  }

  // All memo writes go out in one batch before any removal; if putAll throws, nothing below runs.
  if (!writes.empty()) BoxwellService::getMemoBox().putAll(writes);

  // Deletions are recorded for mesh sync only while connected; the tombstone and the delete happen
  // either way.
  const bool meshConnected = TailscaleService::statusNotifier().value() == TailscaleStatus::connected;
  for (const MemoPtr& c : candidates) {
    // A candidate stays when it was paired, or when its event id was listed at all (tombstoned
    // events and unpaired duplicates included).
    if (matched.contains(c.get()) || seen.contains(*c->calendarEventId)) continue;
    BoxwellService::addTombstone(c->id);
    BoxwellService::deleteMemo(c->id);
    if (meshConnected) SyncService::recordDeletion(c->id);
    ++result.removed;
  }
  return result;
}

}  // namespace

// --- Sign-in ---

QFuture<bool> GoogleCalendarService::signIn() {
  // initCalendarApi runs only on success; a failed sign-in leaves any previous client token in
  // place.
  return WindowsGoogleAuthService::signIn().then([](bool ok) {
    if (ok) initCalendarApi();
    return ok;
  });
}

QFuture<bool> GoogleCalendarService::signInSilently() {
  return WindowsGoogleAuthService::signInSilently().then([](bool ok) {
    if (ok) initCalendarApi();
    return ok;
  });
}

QFuture<void> GoogleCalendarService::signOut() {
  // The client token is dropped right away, before the auth sign-out completes. A store failure
  // then becomes a failed future in place of the sign-out's own future.
  QFuture<void> out = WindowsGoogleAuthService::signOut();
  state().clientToken.reset();
  try {
    BoxwellService::setPreferredGoogleAccountId(std::nullopt);
  } catch (...) {
    return Futures::failed(std::current_exception());
  }
  return out;
}

bool GoogleCalendarService::isConnected() { return state().clientToken.has_value(); }

// Drops the client token, so the process behaves as if never signed in.
void GoogleCalendarService::resetForTest() { state() = CalendarState{}; }

// --- Insert and delete ---

QJsonObject GoogleCalendarService::eventBody(const NewCalendarEvent& e) {
  QJsonObject body{{QStringLiteral("summary"), e.title}};
  if (e.description) body.insert(QStringLiteral("description"), *e.description);
  if (e.location) body.insert(QStringLiteral("location"), *e.location);
  // Google's all-day end date is exclusive, so an event whose end falls anywhere on the 14th is
  // sent with the 15th as its end.
  if (e.isAllDay) {
    const DateTime s = e.startTime.toLocal();
    // The end day is the calendar day after the end's day (a day of 23 or 25 hours included).
    const DateTime l = e.endTime.toLocal();
    const DateTime nextDay = DateTime::local(l.year(), l.month(), l.day() + 1);
    body.insert(QStringLiteral("start"), QJsonObject{{QStringLiteral("date"), dayText(s.year(), s.month(), s.day())}});
    body.insert(QStringLiteral("end"),
                QJsonObject{{QStringLiteral("date"), dayText(nextDay.year(), nextDay.month(), nextDay.day())}});
  } else {
    // Timed events carry UTC instants, with the time zone name alongside.
    body.insert(QStringLiteral("start"), QJsonObject{{QStringLiteral("dateTime"), utcText(e.startTime)},
                                                     {QStringLiteral("timeZone"), e.timeZone}});
    body.insert(QStringLiteral("end"), QJsonObject{{QStringLiteral("dateTime"), utcText(e.endTime)},
                                                   {QStringLiteral("timeZone"), e.timeZone}});
  }
  // An empty reminder list is treated like none, so Google's defaults stay. Otherwise the defaults
  // are switched off and each minute value becomes a popup.
  if (e.reminderMinutes && !e.reminderMinutes->isEmpty()) {
    QJsonArray overrides;
    for (int m : *e.reminderMinutes) {
      overrides.append(QJsonObject{{QStringLiteral("method"), QStringLiteral("popup")}, {QStringLiteral("minutes"), m}});
    }
    body.insert(QStringLiteral("reminders"),
                QJsonObject{{QStringLiteral("useDefault"), false}, {QStringLiteral("overrides"), overrides}});
  }
  // The rule is the single line of the recurrence array; an empty rule means a one-off event.
  if (e.recurrenceRule && !e.recurrenceRule->isEmpty()) {
    body.insert(QStringLiteral("recurrence"), QJsonArray{*e.recurrenceRule});
  }
  return body;
}

QFuture<std::optional<QJsonObject>> GoogleCalendarService::addEvent(const NewCalendarEvent& event) {
  // When not connected, this resolves to none without any request.
  if (!isConnected()) return Futures::ready(std::optional<QJsonObject>());
  QJsonObject body = eventBody(event);
  // The id is chosen here and sent in the body, so a resend of the same POST meets the event the
  // first attempt created.
  const QString id = newEventId();
  body.insert(QStringLiteral("id"), id);
  auto retried = std::make_shared<bool>(false);
  return request("POST", eventsUrl(), QJsonDocument(body).toJson(QJsonDocument::Compact), retried)
      .then([retried, id](const GoogleHttpAnswer& a) -> QFuture<std::optional<QJsonObject>> {
        if (a.ok()) return Futures::ready(std::optional<QJsonObject>(a.json()));
        // The first attempt arrived although its answer was lost: the event is there.
        if (a.status == 409 && *retried) {
          return request("GET", eventsUrl(id)).then([](const GoogleHttpAnswer& got) {
            // A failed fetch gives none without a log line.
            return got.ok() ? std::optional<QJsonObject>(got.json()) : std::nullopt;
          });
        }
        log(QStringLiteral("insert failed: ") + describe(a));
        return Futures::ready(std::optional<QJsonObject>());
      })
      .unwrap();
}

QFuture<bool> GoogleCalendarService::deleteEvent(const QString& eventId) {
  // Ids that the pull would also skip answer false without a request.
  if (!isConnected() || eventId.isEmpty() || eventId.size() > kMaxEventIdLength) return Futures::ready(false);
  return request("DELETE", eventsUrl(eventId)).then([](const GoogleHttpAnswer& a) {
    // A 410 counts as success because the event was already gone.
    if (a.ok() || a.status == 410) return true;
    log(QStringLiteral("delete failed: ") + describe(a));
    return false;
  });
}

QFuture<bool> GoogleCalendarService::endSeriesBefore(const MemoPtr& occurrence) {
  if (!isConnected() || !occurrence || !occurrence->calendarEventId) return Futures::ready(false);
  // A copy made here names its series; an occurrence pulled from Google names it as its group.
  const QString master = occurrence->recurrenceRule ? *occurrence->calendarEventId
                                                    : occurrence->recurrenceGroupId.value_or(QString());
  if (master.isEmpty() || master.size() > kMaxEventIdLength) return Futures::ready(false);
  const DateTime start = occurrence->timestamp;
  return request("GET", eventsUrl(master))
      .then([master, start](const GoogleHttpAnswer& got) -> QFuture<bool> {
        if (!got.ok()) {
          log(QStringLiteral("series lookup failed: ") + describe(got));
          return Futures::ready(false);
        }
        const QJsonObject event = got.json();
        const QJsonObject seriesStart = event.value(QStringLiteral("start")).toObject();
        const std::optional<DateTime> first = eventTime(seriesStart);
        const bool allDay = seriesStart.contains(QStringLiteral("date"));
        // A start not after the series' first start (its day, for an all-day series) means this is
        // the first occurrence. The same holds when the first start cannot be read. Either way,
        // the whole series is deleted.
        if (!first || !start.isAfter(allDay ? dayOf(*first) : *first)) {
          return deleteEvent(master);  // the first occurrence: the whole series goes
        }
        QString until;
        // All-day rules take the day before the occurrence as a yyyyMMdd date; an occurrence on
        // the 10th gives the 9th.
        if (allDay) {
          const DateTime day = dayOf(start);
          const DateTime before = DateTime::local(day.year(), day.month(), day.day() - 1);
          until = QStringLiteral("%1%2%3").arg(before.year(), 4, 10, QLatin1Char('0')).arg(before.month(), 2, 10, QLatin1Char('0')).arg(before.day(), 2, 10, QLatin1Char('0'));
        } else {
          // Timed rules take a UTC instant one second before the occurrence, so it and later ones
          // fall outside while earlier ones stay.
          until = start.addSeconds(-1).toUtc().toQDateTime().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
        }
        QJsonArray recurrence;
        for (const QJsonValue& v : event.value(QStringLiteral("recurrence")).toArray()) {
          QString line = v.toString();
          // Only RRULE lines are rewritten; every other line goes back as it was.
          if (line.startsWith(QLatin1String("RRULE:"))) {
            QStringList parts = line.mid(6).split(u';', Qt::SkipEmptyParts);
            // A rule may not hold both UNTIL and COUNT, so both are dropped before the new UNTIL
            // is appended; RRULE:FREQ=WEEKLY;COUNT=10 becomes RRULE:FREQ=WEEKLY;UNTIL=<until>.
            parts.removeIf([](const QString& p) {
              return p.startsWith(QLatin1String("UNTIL=")) || p.startsWith(QLatin1String("COUNT="));
            });
            parts << QStringLiteral("UNTIL=") + until;
            line = QStringLiteral("RRULE:") + parts.join(u';');
          }
          recurrence.append(line);
        }
        // PATCH sends only the recurrence field, leaving the rest of the series as it is.
        const QJsonObject patch{{QStringLiteral("recurrence"), recurrence}};
        return request("PATCH", eventsUrl(master), QJsonDocument(patch).toJson(QJsonDocument::Compact))
            .then([](const GoogleHttpAnswer& a) {
              if (!a.ok()) log(QStringLiteral("ending the series failed: ") + describe(a));
              return a.ok();
            });
      })
      .unwrap();
}

// --- Listing and pull ---

std::pair<DateTime, DateTime> GoogleCalendarService::window(const DateTime& now) {
  // Both ends are local midnights, so the window follows local days rather than UTC ones.
  const DateTime l = now.toLocal();
  return {DateTime::local(l.year(), l.month(), l.day()), DateTime::local(l.year(), l.month() + 6, l.day())};
}

QFuture<QList<QJsonObject>> GoogleCalendarService::getFutureEvents() {
  if (!isConnected()) return Futures::ready(QList<QJsonObject>());
  const auto [from, to] = window(Clock::now());
  auto items = std::make_shared<QList<QJsonObject>>();
  // A promise is used because the number of pages is known only as they arrive.
  auto promise = std::make_shared<QPromise<QList<QJsonObject>>>();
  promise->start();
  QFuture<QList<QJsonObject>> result = promise->future();
  // The page step keeps itself alive through a shared std::function that captures its own pointer.
  // Setting *page to nullptr on finishing breaks that cycle, so the closure and promise can be
  // freed.
  auto page = std::make_shared<std::function<void(QString, int)>>();
  *page = [items, promise, page, from = from, to = to](const QString& token, int number) {
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("timeMin"), utcText(from));
    q.addQueryItem(QStringLiteral("timeMax"), utcText(to));
    q.addQueryItem(QStringLiteral("singleEvents"), QStringLiteral("true"));
    q.addQueryItem(QStringLiteral("orderBy"), QStringLiteral("startTime"));
    // Google's page token is percent-encoded before it goes into the query.
    if (!token.isEmpty()) q.addQueryItem(QStringLiteral("pageToken"), QString::fromLatin1(QUrl::toPercentEncoding(token)));
    // Each page is its own request under request()'s retry rules, with the larger page byte cap.
    request("GET", eventsUrl(std::nullopt, q), {}, nullptr, kMaxPageBytes).then([=](const GoogleHttpAnswer& a) {
      // Any failure fails the whole listing, so a partial list never reaches applyPull and no memo
      // is removed on a broken pull.
      auto fail = [&](const QString& why) {
        log(QStringLiteral("listing failed: ") + why);
        promise->setException(std::make_exception_ptr(CalendarError("Calendar listing failed: " + why.toStdString())));
        promise->finish();
        *page = nullptr;
      };
      if (!a.ok()) return fail(describe(a));
      const QJsonObject o = a.json();
      // An empty object counts as a failure, so an answer that is not a JSON object cannot pass
      // for an empty calendar.
      if (o.isEmpty()) return fail(QStringLiteral("not a JSON object"));
      for (const QJsonValue& v : o.value(QStringLiteral("items")).toArray()) {
        if (v.isObject()) items->push_back(v.toObject());
      }
      const QString next = o.value(QStringLiteral("nextPageToken")).toString();
      if (next.isEmpty()) {
        promise->addResult(*items);
        promise->finish();
        *page = nullptr;
        return;
      }
      // Pages are numbered from 0, so at most kMaxListPages are fetched; with 100, page 99
      // carrying a next token fails instead of fetching a 101st.
      if (number + 1 >= kMaxListPages) return fail(QStringLiteral("too many pages"));
      (*page)(next, number + 1);
    });
  };
  (*page)(QString(), 0);
  return result;
}

QFuture<CalendarSyncResult> GoogleCalendarService::syncFromGoogle() {
  // getFutureEvents would give an empty list here, which would remove every candidate memo;
  // failing instead leaves the memos alone.
  if (!isConnected()) return Futures::failedWith<CalendarSyncResult>(CalendarError("Calendar API not initialized"));
  // The listing reads the clock on its own; both windows match as long as both readings fall on
  // the same local day.
  const DateTime now = Clock::now();
  return getFutureEvents().then([now](const QList<QJsonObject>& events) { return applyEvents(events, now); });
}

CalendarSyncResult GoogleCalendarService::applyEvents(const QList<QJsonObject>& events, const DateTime& now) {
  const auto [from, to] = window(now);
  return applyPull(events, from, to);
}

MemoPtr GoogleCalendarService::createMemoFromGoogleEvent(const QJsonObject& event) {
  const QString id = event.value(QStringLiteral("id")).toString();
  if (id.isEmpty() || id.size() > kMaxEventIdLength) return nullptr;
  const std::optional<DateTime> start = eventTime(event.value(QStringLiteral("start")).toObject());
  if (!start) return nullptr;
  // Memo ids are braceless UUIDs with dashes, unlike the event ids made by newEventId.
  const QString memoId = QUuid::createUuid().toString(QUuid::WithoutBraces);
  MemoPtr memo = Memo::create(memoId, QString(), dayOf(*start), *start, Clock::now());
  mirror(memo, event, *start, false);
  memo->calendarEventId = id;
  memo->originId = id;
  return memo;
}

void GoogleCalendarService::updateMemoFromGoogleEvent(const MemoPtr& memo, const QJsonObject& event) {
  const std::optional<DateTime> start = eventTime(event.value(QStringLiteral("start")).toObject());
  // A null memo, or an event without a start, leaves everything untouched.
  if (!memo || !start) return;
  mirror(memo, event, *start, false);
  // Stamping now means a later pull refreshes this memo only for events updated after it.
  memo->updatedAt = Clock::now();
}

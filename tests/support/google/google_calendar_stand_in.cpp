/*
 * Answers Google Calendar event calls from in-memory maps for tests. The constructor registers
 * handle() as the route for the events path; handle() checks the bearer token and sends each call
 * to listing, insert, get, patch or delete by method and path. Stored events live in events_ by
 * id. deleted_ keeps every id that remove() took away, so later calls answer 410, and exdates_
 * keeps the instances removed from a series, so expand() leaves them out. A repeating event is
 * stored once and turned into occurrences on demand by parseRule(), step() and expand(). The calls
 * that act as changes made on Google's side reach the same store, and creation goes through
 * insert()'s checks.
 */
#include "support/google/google_calendar_stand_in.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTimeZone>
#include <QUrl>
#include <algorithm>

namespace {

using Reply = GoogleStandIn::Reply;

// Pairs the HTTP status with Google's JSON error body; the reason and message go through Latin-1.
Reply error(int code, const char* reason, const char* message) {
  return {code, GoogleStandIn::apiError(code, QString::fromLatin1(reason), QString::fromLatin1(message))};
}

QByteArray json(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

// UTC with milliseconds and a trailing Z, the form stamped into "created" and "updated".
QString nowText() { return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'")); }

// Tries the form with milliseconds first, then plain ISO; an invalid result means neither form
// parsed.
QDateTime parseInstant(const QString& text) {
  QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
  if (!t.isValid()) t = QDateTime::fromString(text, Qt::ISODate);
  return t;
}

// An RFC 3339 time with the offset of `zone` at that instant.
QString inZone(const QDateTime& utc, const QTimeZone& zone) {
  // Converting first keeps the instant, while the wall clock and offset written are those of
  // `zone`.
  return utc.toTimeZone(zone).toString(Qt::ISODate);
}

// A parsed RRULE. count -1 means no COUNT. A date-time UNTIL lands in `until` as UTC, a date-only
// UNTIL in `untilDate`. ok is set only when every part was understood and FREQ is one of the four
// handled.
struct Rule {
  QString freq;
  int interval = 1;
  int count = -1;
  QDateTime until;  // invalid: none
  QDate untilDate;
  bool ok = false;
};

// Parts are split on ';' and each part at its first '='. Any bad or unhandled part returns at once
// with ok false, so the whole rule is refused. For example, "RRULE:FREQ=WEEKLY;INTERVAL=2;COUNT=5"
// gives WEEKLY, 2, 5 and ok.
Rule parseRule(const QString& line) {
  Rule r;
  if (!line.startsWith(QLatin1String("RRULE:"))) return r;
  for (const QString& part : line.mid(6).split(u';', Qt::SkipEmptyParts)) {
    const QString name = part.section(u'=', 0, 0);
    const QString value = part.section(u'=', 1);
    if (name == QLatin1String("FREQ")) {
      r.freq = value;
    } else if (name == QLatin1String("INTERVAL")) {
      bool ok = false;
      r.interval = value.toInt(&ok);
      if (!ok || r.interval < 1) return r;
    } else if (name == QLatin1String("COUNT")) {
      bool ok = false;
      r.count = value.toInt(&ok);
      if (!ok || r.count < 1) return r;
    } else if (name == QLatin1String("UNTIL")) {
      // A value of exactly eight characters is read as a date-only yyyyMMdd; any other length must
      // be the UTC form with 'T' and 'Z'.
      if (value.size() == 8) {
        r.untilDate = QDate::fromString(value, QStringLiteral("yyyyMMdd"));
        if (!r.untilDate.isValid()) return r;
      } else {
        r.until = QDateTime::fromString(value, QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
        // The format carries the Z only as a literal, so the zone is set to UTC here.
        r.until.setTimeZone(QTimeZone::utc());
        if (!r.until.isValid()) return r;
      }
    } else if (name != QLatin1String("WKST")) {
      return r;  // BYDAY and the like: not served by this stand-in
    }
  }
  // A rule that named no FREQ reaches this point with an empty freq, which leaves ok false.
  static const QStringList known{"DAILY", "WEEKLY", "MONTHLY", "YEARLY"};
  r.ok = known.contains(r.freq);
  return r;
}

// The n-th step of the rule from the date, or an invalid date when that month or year lacks the day.
QDate step(const QDate& start, const Rule& r, int n) {
  // `a` is the distance in units of the frequency; n = 0 gives `start` itself.
  const int a = r.interval * n;
  if (r.freq == QLatin1String("DAILY")) return start.addDays(a);
  if (r.freq == QLatin1String("WEEKLY")) return start.addDays(7 * qint64(a));
  if (r.freq == QLatin1String("MONTHLY")) {
    // Months are counted from January of the start year. A start in November (month 11) with a = 3
    // gives months 13, so the year is one later and the month is 13 % 12 + 1 = 2. A start on the
    // 31st then finds no such day and yields an invalid date.
    const int months = start.month() - 1 + a;
    const int year = start.year() + months / 12;
    const int month = months % 12 + 1;
    if (start.day() > QDate(year, month, 1).daysInMonth()) return {};
    return QDate(year, month, start.day());
  }
  // YEARLY: a start on 29 February is the case that can miss, in years without that day.
  const int year = start.year() + a;
  if (start.day() > QDate(year, start.month(), 1).daysInMonth()) return {};
  return QDate(year, start.month(), start.day());
}

// Each id is 26 characters drawn from the 32 lowercase base32hex digits, inside the id form that
// insert() accepts from clients.
QString base32hexId() {
  static const char digits[] = "0123456789abcdefghijklmnopqrstuv";
  QString id;
  for (int i = 0; i < 26; ++i) id += QLatin1Char(digits[QRandomGenerator::global()->bounded(32)]);
  return id;
}

// The start of an event or occurrence as an instant (all-day: 00:00 UTC of its date, for ordering).
QDateTime startOf(const QJsonObject& e) {
  const QJsonObject s = e.value(QStringLiteral("start")).toObject();
  if (s.contains(QStringLiteral("date"))) {
    return QDateTime(QDate::fromString(s.value(QStringLiteral("date")).toString(), Qt::ISODate), QTime(0, 0),
                     QTimeZone::utc());
  }
  return parseInstant(s.value(QStringLiteral("dateTime")).toString()).toUTC();
}

// Works like startOf() but for the end. Because check() requires the end to be after the start, an
// all-day event of one day must carry the next date as its end, which this maps to 00:00 UTC of
// that date.
QDateTime endOf(const QJsonObject& e) {
  const QJsonObject s = e.value(QStringLiteral("end")).toObject();
  if (s.contains(QStringLiteral("date"))) {
    return QDateTime(QDate::fromString(s.value(QStringLiteral("date")).toString(), Qt::ISODate), QTime(0, 0),
                     QTimeZone::utc());
  }
  return parseInstant(s.value(QStringLiteral("dateTime")).toString()).toUTC();
}

}  // namespace

GoogleCalendarStandIn::GoogleCalendarStandIn(GoogleStandIn& google) : google_(google) {
  google_.route(QString::fromLatin1(kEventsPath), [this](const GoogleStandIn::Request& r) { return handle(r); });
}

// Runs the checks in a fixed order and returns the first failure: both ends present, the same kind
// on both ends, valid zones and times, a non-empty range, valid rules, a zone for timed series,
// and then the reminders.
QPair<QString, QString> GoogleCalendarStandIn::check(const QJsonObject& e) const {
  const QJsonObject start = e.value(QStringLiteral("start")).toObject();
  const QJsonObject end = e.value(QStringLiteral("end")).toObject();
  if (start.isEmpty() || end.isEmpty()) return {QStringLiteral("required"), QStringLiteral("Missing end time.")};
  const bool allDay = start.contains(QStringLiteral("date"));
  // Both ends must be date or both dateTime, and neither end may carry both keys.
  if (allDay != end.contains(QStringLiteral("date")) ||
      allDay == start.contains(QStringLiteral("dateTime")) || allDay == end.contains(QStringLiteral("dateTime")))
    return {QStringLiteral("invalid"), QStringLiteral("Start and end times must either both be date or both be dateTime.")};
  for (const QJsonObject& when : {start, end}) {
    const QString zone = when.value(QStringLiteral("timeZone")).toString();
    if (!zone.isEmpty() && !QTimeZone(zone.toUtf8()).isValid())
      return {QStringLiteral("invalid"),
              QStringLiteral("Invalid time zone definition for start time.")};
    if (allDay) {
      if (!QDate::fromString(when.value(QStringLiteral("date")).toString(), Qt::ISODate).isValid())
        return {QStringLiteral("invalid"), QStringLiteral("Invalid start time.")};
    } else if (!parseInstant(when.value(QStringLiteral("dateTime")).toString()).isValid()) {
      return {QStringLiteral("invalid"), QStringLiteral("Invalid start time.")};
    }
  }
  // The ends are compared as UTC instants, so an end equal to the start is refused as an empty
  // range, and so is an all-day end date equal to the start date.
  if (!(endOf(e) > startOf(e))) return {QStringLiteral("timeRangeEmpty"), QStringLiteral("The specified time range is empty.")};
  const QJsonArray recurrence = e.value(QStringLiteral("recurrence")).toArray();
  for (const QJsonValue& v : recurrence) {
    const QString line = v.toString();
    if (!line.startsWith(QLatin1String("RRULE:")) || !parseRule(line).ok)
      return {QStringLiteral("invalid"), QStringLiteral("Invalid recurrence rule.")};
  }
  // A timed series must name a zone on its start, because expand() does its wall-clock stepping in
  // that zone.
  if (!recurrence.isEmpty() && !allDay && start.value(QStringLiteral("timeZone")).toString().isEmpty())
    return {QStringLiteral("required"), QStringLiteral("Missing time zone definition for start time.")};
  const QJsonObject reminders = e.value(QStringLiteral("reminders")).toObject();
  const QJsonArray overrides = reminders.value(QStringLiteral("overrides")).toArray();
  if (reminders.value(QStringLiteral("useDefault")).toBool() && !overrides.isEmpty())
    return {QStringLiteral("cannotUseDefaultRemindersAndSpecifyOverride"),
            QStringLiteral("Cannot specify both default reminders and overrides at the same time.")};
  // Allows at most five overrides, each with a numeric minutes value from 0 to 40320 inclusive.
  if (overrides.size() > 5) return {QStringLiteral("invalid"), QStringLiteral("Too many reminders.")};
  for (const QJsonValue& o : overrides) {
    const QJsonValue minutes = o.toObject().value(QStringLiteral("minutes"));
    if (!minutes.isDouble() || minutes.toDouble() < 0 || minutes.toDouble() > 40320)
      return {QStringLiteral("invalid"), QStringLiteral("Invalid reminder minutes.")};
  }
  return {};
}

// Any status other than 200, whether from a failed check, a bad id or a duplicate id, yields an
// empty object.
QJsonObject GoogleCalendarStandIn::createEvent(const QJsonObject& event) {
  const Reply r = insert(event, false);
  return r.status == 200 ? QJsonDocument::fromJson(r.body).object() : QJsonObject();
}

// Unknown ids are ignored. Each field replaces the whole top-level value of that name, and the
// merged event is not checked.
void GoogleCalendarStandIn::editEvent(const QString& id, const QJsonObject& fields) {
  if (!events_.contains(id)) return;
  QJsonObject& e = events_[id];
  for (auto it = fields.begin(); it != fields.end(); ++it) e.insert(it.key(), it.value());
  e.insert(QStringLiteral("updated"), nowText());
}

void GoogleCalendarStandIn::removeEvent(const QString& id) { remove(id); }

// A client-given id must be 5 to 1024 characters of lowercase base32hex. It must also be unused,
// with deleted ids counted as used, so a deleted id cannot be inserted again and gets 409. A
// stored event gains the server fields, with an etag taken from the current milliseconds.
Reply GoogleCalendarStandIn::insert(const QJsonObject& body, bool fromClient) {
  Q_UNUSED(fromClient);
  const auto [reason, message] = check(body);
  if (!reason.isEmpty()) return error(400, reason.toLatin1().constData(), message.toLatin1().constData());
  QJsonObject e = body;
  QString id = e.value(QStringLiteral("id")).toString();
  if (e.contains(QStringLiteral("id"))) {
    static const QRegularExpression form(QStringLiteral("^[a-v0-9]{5,1024}$"));
    if (!form.match(id).hasMatch()) return error(400, "invalid", "Invalid resource id value.");
    if (events_.contains(id) || deleted_.contains(id)) return error(409, "duplicate", "The requested identifier already exists.");
  } else {
    id = base32hexId();
  }
  const QString now = nowText();
  e.insert(QStringLiteral("id"), id);
  e.insert(QStringLiteral("kind"), QStringLiteral("calendar#event"));
  e.insert(QStringLiteral("status"), QStringLiteral("confirmed"));
  e.insert(QStringLiteral("created"), now);
  e.insert(QStringLiteral("updated"), now);
  e.insert(QStringLiteral("etag"), QStringLiteral("\"%1\"").arg(QDateTime::currentMSecsSinceEpoch()));
  e.insert(QStringLiteral("htmlLink"), QStringLiteral("https://www.google.com/calendar/event?eid=") + id);
  events_.insert(id, e);
  return {200, json(e)};
}

Reply GoogleCalendarStandIn::remove(const QString& id) {
  // A deleted id answers 410 before anything else, so a second delete of the same id gets 410
  // rather than 404.
  if (deleted_.contains(id)) return error(410, "deleted", "Resource has been deleted");
  if (events_.remove(id)) {
    deleted_.insert(id);
    return {204, {}};
  }
  // An occurrence: "<series>_<start>".
  const qsizetype bar = id.lastIndexOf(u'_');
  if (bar > 0 && events_.contains(id.left(bar))) {
    const QJsonObject series = events_.value(id.left(bar));
    for (const QJsonObject& o : expand(series, QDateTime::currentDateTimeUtc().addYears(50))) {
      if (o.value(QStringLiteral("id")).toString() == id) {
        exdates_[id.left(bar)].insert(id);
        deleted_.insert(id);
        return {204, {}};
      }
    }
  }
  return error(404, "notFound", "Not Found");
}

// When `recurrence` holds several RRULE lines, the last one wins; with no valid rule the result is
// empty.
QList<QJsonObject> GoogleCalendarStandIn::expand(const QJsonObject& series, const QDateTime& until, int limit) const {
  QList<QJsonObject> out;
  Rule rule;
  for (const QJsonValue& v : series.value(QStringLiteral("recurrence")).toArray()) {
    if (v.toString().startsWith(QLatin1String("RRULE:"))) rule = parseRule(v.toString());
  }
  if (!rule.ok) return out;
  const QString seriesId = series.value(QStringLiteral("id")).toString();
  const QJsonObject start = series.value(QStringLiteral("start")).toObject();
  const QJsonObject end = series.value(QStringLiteral("end")).toObject();
  const bool allDay = start.contains(QStringLiteral("date"));
  const QSet<QString> removed = exdates_.value(seriesId);
  // Wall-clock arithmetic in the event's own zone (its offset when it names none).
  const QString zoneName = start.value(QStringLiteral("timeZone")).toString();
  const QDateTime first = parseInstant(start.value(QStringLiteral("dateTime")).toString());
  // When no zone is named, a fixed-offset zone built from the start's own offset is used. The
  // offset is 0 when the start has no valid dateTime, as for all-day events.
  const QTimeZone zone = !zoneName.isEmpty() ? QTimeZone(zoneName.toUtf8())
                                             : QTimeZone(first.isValid() ? first.offsetFromUtc() : 0);
  const QDateTime localStart = first.toTimeZone(zone);
  // Timed events keep their length in seconds and all-day events keep it in days, so every
  // occurrence has the length of the series.
  const qint64 lengthSecs = allDay ? 0 : first.secsTo(parseInstant(end.value(QStringLiteral("dateTime")).toString()));
  const QDate startDate = allDay ? QDate::fromString(start.value(QStringLiteral("date")).toString(), Qt::ISODate)
                                 : localStart.date();
  const qint64 lengthDays =
      allDay ? startDate.daysTo(QDate::fromString(end.value(QStringLiteral("date")).toString(), Qt::ISODate)) : 0;

  int produced = 0;
  // `n` counts rule steps, including steps that land on a missing day. The 100000-step cap bounds
  // a series that has neither COUNT nor UNTIL, and `limit` bounds the output.
  for (int n = 0; n < 100000 && out.size() < limit; ++n) {
    const QDate day = step(startDate, rule, n);
    if (!day.isValid()) continue;  // the month or year lacks that day: skipped, not moved
    // COUNT is counted against the occurrences produced. Missing days do not count, but removed
    // instances do, because `produced` grows before the removed check.
    if (rule.count > 0 && produced >= rule.count) break;
    QJsonObject o = series;
    o.remove(QStringLiteral("recurrence"));
    QString suffix;
    QDateTime at;
    if (allDay) {
      at = QDateTime(day, QTime(0, 0), QTimeZone::utc());
      if (rule.untilDate.isValid() && day > rule.untilDate) break;
      if (rule.until.isValid() && at > rule.until) break;
      suffix = day.toString(QStringLiteral("yyyyMMdd"));
      o.insert(QStringLiteral("start"), QJsonObject{{QStringLiteral("date"), day.toString(Qt::ISODate)}});
      o.insert(QStringLiteral("end"), QJsonObject{{QStringLiteral("date"), day.addDays(lengthDays).toString(Qt::ISODate)}});
      o.insert(QStringLiteral("originalStartTime"), QJsonObject{{QStringLiteral("date"), day.toString(Qt::ISODate)}});
    } else {
      // Each day keeps the same wall-clock time in `zone`, converted to UTC, so across a
      // daylight-saving change the UTC time shifts while the local time stays.
      at = QDateTime(day, localStart.time(), zone).toUTC();
      if (rule.until.isValid() && at > rule.until) break;
      if (rule.untilDate.isValid() && day > rule.untilDate) break;
      // Timed instance ids end in the UTC basic form of the start, and all-day ids end in
      // yyyyMMdd; remove() matches deletions against these ids.
      suffix = at.toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
      QJsonObject s{{QStringLiteral("dateTime"), inZone(at, zone)}};
      QJsonObject e{{QStringLiteral("dateTime"), inZone(at.addSecs(lengthSecs), zone)}};
      if (!zoneName.isEmpty()) {
        s.insert(QStringLiteral("timeZone"), zoneName);
        e.insert(QStringLiteral("timeZone"), zoneName);
      }
      o.insert(QStringLiteral("start"), s);
      o.insert(QStringLiteral("end"), e);
      o.insert(QStringLiteral("originalStartTime"), s);
    }
    ++produced;
    // Stops at the first occurrence at or after `until`, so every returned occurrence starts
    // before it.
    if (at >= until) break;
    const QString id = seriesId + u'_' + suffix;
    if (removed.contains(id)) continue;
    o.insert(QStringLiteral("id"), id);
    o.insert(QStringLiteral("recurringEventId"), seriesId);
    out.push_back(o);
  }
  return out;
}

Reply GoogleCalendarStandIn::list(const GoogleStandIn::Request& r) {
  auto value = [&r](const char* name) { return r.query.queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded); };
  const QString minText = value("timeMin");
  const QString maxText = value("timeMax");
  const QDateTime timeMin = parseInstant(minText);
  const QDateTime timeMax = parseInstant(maxText);
  // Google wants an offset in both.
  static const QRegularExpression offset(QStringLiteral("(Z|[+-][0-9]{2}:[0-9]{2})$"));
  // Each bound, when given, must parse and end in Z or ±hh:mm; otherwise the request gets 400.
  if ((!minText.isEmpty() && (!timeMin.isValid() || !offset.match(minText).hasMatch())) ||
      (!maxText.isEmpty() && (!timeMax.isValid() || !offset.match(maxText).hasMatch())))
    return error(400, "badRequest", "Bad Request");
  const bool single = value("singleEvents") == QLatin1String("true");
  // Ordering by start time is allowed only together with singleEvents=true.
  if (value("orderBy") == QLatin1String("startTime") && !single)
    return error(400, "badRequest", "The requested ordering is not available for the particular query.");
  int pageSize = pageSize_;
  // maxResults is clamped to 1–2500; a non-numeric value reads as 0 and so becomes 1.
  if (!value("maxResults").isEmpty()) pageSize = std::clamp(value("maxResults").toInt(), 1, 2500);
  int offsetIndex = 0;
  const QString token = value("pageToken");
  // A page token is "p" followed by the start index in the sorted list, as this method writes it;
  // text after the "p" that is not a number reads as index 0.
  if (!token.isEmpty()) {
    if (!token.startsWith(u'p')) return error(400, "invalid", "Invalid page token.");
    offsetIndex = token.mid(1).toInt();
  }

  // Without timeMax, series are expanded five years ahead of now.
  const QDateTime far = timeMax.isValid() ? timeMax : QDateTime::currentDateTimeUtc().addYears(5);
  QList<QJsonObject> all;
  for (const QJsonObject& e : events_) {
    // Without singleEvents, a series is listed once as itself, and its own start and end are
    // tested against the bounds.
    const QList<QJsonObject> occurrences =
        single && e.contains(QStringLiteral("recurrence")) ? expand(e, far) : QList<QJsonObject>{e};
    for (const QJsonObject& o : occurrences) {
      // Listed when it ends after timeMin and starts before timeMax.
      if (timeMin.isValid() && !(endOf(o) > timeMin)) continue;
      if (timeMax.isValid() && !(startOf(o) < timeMax)) continue;
      all.push_back(o);
    }
  }
  // Every listing is sorted by start instant, with or without orderBy. The sort is stable, so
  // entries with equal starts keep the order in which they were collected.
  std::stable_sort(all.begin(), all.end(), [](const QJsonObject& a, const QJsonObject& b) { return startOf(a) < startOf(b); });
  QJsonArray items;
  for (int i = offsetIndex; i < all.size() && i < offsetIndex + pageSize; ++i) items.append(all[i]);
  QJsonObject page{{QStringLiteral("kind"), QStringLiteral("calendar#events")},
                   {QStringLiteral("summary"), google_.account().email},
                   {QStringLiteral("timeZone"), QStringLiteral("UTC")},
                   {QStringLiteral("items"), items}};
  // A next token appears only when matches remain past this page. For example, 600 matches with a
  // page size of 250 give "p250", then "p500", then no token.
  if (offsetIndex + pageSize < all.size()) page.insert(QStringLiteral("nextPageToken"), QStringLiteral("p%1").arg(offsetIndex + pageSize));
  return {200, json(page)};
}

Reply GoogleCalendarStandIn::handle(const GoogleStandIn::Request& r) {
  if (!google_.bearerAccount(r)) return error(401, "authError", "Invalid Credentials");
  const QString base = QString::fromLatin1(kEventsPath);
  // `rest` is the path after the events path. Empty or "/" addresses the collection, "/<id>"
  // addresses one event, and anything deeper answers 404.
  QString rest = r.path.mid(base.size());
  if (rest.isEmpty() || rest == QLatin1String("/")) {
    if (r.method == "GET") return list(r);
    if (r.method == "POST") {
      QJsonParseError parseError;
      const QJsonDocument doc = QJsonDocument::fromJson(r.body, &parseError);
      if (parseError.error != QJsonParseError::NoError || !doc.isObject()) return error(400, "parseError", "Parse Error");
      return insert(doc.object(), true);
    }
    return error(405, "httpMethodNotAllowed", "Method Not Allowed");
  }
  if (!rest.startsWith(u'/') || rest.mid(1).contains(u'/')) return error(404, "notFound", "Not Found");
  const QString id = rest.mid(1);
  if (r.method == "DELETE") return remove(id);
  if (r.method == "GET") {
    if (!events_.contains(id)) return deleted_.contains(id) ? error(410, "deleted", "Resource has been deleted")
                                                            : error(404, "notFound", "Not Found");
    return {200, json(events_.value(id))};
  }
  if (r.method == "PATCH") {
    if (!events_.contains(id)) return error(404, "notFound", "Not Found");
    // A body that does not parse gives an empty object, so the event is checked and stamped with
    // its fields unchanged.
    const QJsonObject patch = QJsonDocument::fromJson(r.body).object();
    QJsonObject merged = events_.value(id);
    for (auto it = patch.begin(); it != patch.end(); ++it) merged.insert(it.key(), it.value());
    // The check runs on the merged event, so a refused patch leaves the stored event as it was.
    const auto [reason, message] = check(merged);
    if (!reason.isEmpty()) return error(400, reason.toLatin1().constData(), message.toLatin1().constData());
    merged.insert(QStringLiteral("updated"), nowText());
    events_.insert(id, merged);
    return {200, json(merged)};
  }
  return error(405, "httpMethodNotAllowed", "Method Not Allowed");
}

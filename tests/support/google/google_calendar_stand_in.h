#pragma once

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

#include "support/google/google_stand_in.h"

// Google Calendar v3 on the calendar "primary", served by a GoogleStandIn under
// "/calendar/v3/calendars/primary/events": insert (with Google's checks), get, patch, delete
// (a series, or one occurrence by its instance id; 204, 410 for one deleted before, 404), and the
// listing with timeMin/timeMax/singleEvents/orderBy/pageToken/maxResults, repeating events
// expanded into their occurrences by RFC 5545's wall-clock rules in the event's own time zone
// (FREQ DAILY/WEEKLY/MONTHLY/YEARLY with INTERVAL, COUNT and UNTIL; a day a month or year lacks
// is skipped). Every call needs a valid bearer token of the stand-in. The stand-in's failure
// controls apply to these calls as to any other.
class GoogleCalendarStandIn {
 public:
  static constexpr const char* kEventsPath = "/calendar/v3/calendars/primary/events";

  explicit GoogleCalendarStandIn(GoogleStandIn& google);

  // Items per page when the request names no maxResults (Google: 250).
  void setPageSize(int size) { pageSize_ = size; }

  // An event as if made on Google (by the user elsewhere); checked like an insert. Returns the
  // stored event, or an empty object when it was refused.
  QJsonObject createEvent(const QJsonObject& event);
  // Edits an event as on Google: merges the fields and stamps "updated" now.
  void editEvent(const QString& id, const QJsonObject& fields);
  // Deletes as the user would on Google.
  void removeEvent(const QString& id);

  // The stored events (series as series), by id.
  QList<QJsonObject> events() const { return events_.values(); }
  QJsonObject event(const QString& id) const { return events_.value(id); }

  // The occurrences of a series that start before `until` (at most `limit`).
  QList<QJsonObject> expand(const QJsonObject& series, const QDateTime& until, int limit = 5000) const;

 private:
  GoogleStandIn::Reply handle(const GoogleStandIn::Request& request);
  GoogleStandIn::Reply insert(const QJsonObject& body, bool fromClient);
  GoogleStandIn::Reply list(const GoogleStandIn::Request& request);
  GoogleStandIn::Reply remove(const QString& id);
  // Why the event cannot be stored (reason, message); empty when it can.
  QPair<QString, QString> check(const QJsonObject& event) const;

  GoogleStandIn& google_;
  QHash<QString, QJsonObject> events_;
  QSet<QString> deleted_;                   // ids deleted (series and instances)
  QHash<QString, QSet<QString>> exdates_;   // series id -> instance ids removed from it
  int pageSize_ = 250;
};

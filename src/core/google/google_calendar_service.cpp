#include "core/google/google_calendar_service.h"

#include "core/base/futures.h"

QFuture<bool> GoogleCalendarService::signInSilently() { return Futures::ready(false); }

QFuture<bool> GoogleCalendarService::deleteEvent(const QString&) {
  if (!isConnected()) return Futures::ready(false);
  return Futures::ready(false);
}

bool GoogleCalendarService::isConnected() { return false; }

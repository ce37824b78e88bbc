#include "core/google/google_calendar_service.h"

#include <optional>

#include "core/base/futures.h"
#include "core/google/windows_google_auth_service.h"
#include "core/store/boxwell_service.h"

namespace {

struct CalendarState {
  // The access token the calendar client was built with; none: no client.
  std::optional<QString> clientToken;
};

CalendarState& state() {
  static CalendarState s;
  return s;
}

void initCalendarApi() {
  if (const auto token = WindowsGoogleAuthService::accessToken()) state().clientToken = token;
}

}  // namespace

QFuture<bool> GoogleCalendarService::signIn() {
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
  QFuture<void> out = WindowsGoogleAuthService::signOut();
  state().clientToken.reset();
  try {
    BoxwellService::setPreferredGoogleAccountId(std::nullopt);
  } catch (...) {
    return Futures::failed(std::current_exception());
  }
  return out;
}

QFuture<bool> GoogleCalendarService::deleteEvent(const QString&) {
  if (!isConnected()) return Futures::ready(false);
  return Futures::ready(false);
}

bool GoogleCalendarService::isConnected() { return state().clientToken.has_value(); }

void GoogleCalendarService::resetForTest() { state() = CalendarState{}; }

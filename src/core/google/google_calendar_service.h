#pragma once

#include <QFuture>
#include <QString>

// The Google Calendar client of the signed-in account.
// Until the Google sign-in is built there is no calendar connection: the user is not signed in.
class GoogleCalendarService {
 public:
  // Signs in again from the stored refresh token without a window; false when no token is
  // stored or the exchange fails. Never fails itself.
  static QFuture<bool> signInSilently();

  // Deletes the event from the calendar "primary"; false at once without a calendar connection.
  // Never fails.
  static QFuture<bool> deleteEvent(const QString& eventId);

  // Whether a calendar client is ready (the user is signed in).
  static bool isConnected();
};

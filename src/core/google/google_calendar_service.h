#pragma once

#include <QFuture>
#include <QString>

// The Google Calendar client of the signed-in account, and the sign-in as the rest of the app
// reaches it: signing in (and silently) sets up the calendar client, signing out removes it.
class GoogleCalendarService {
 public:
  // Interactive sign-in, then the calendar client; the sign-in's result. Never fails.
  static QFuture<bool> signIn();
  // Sign-in from the stored refresh token without a window, then the calendar client; false when
  // no token is stored or the exchange fails. Never fails.
  static QFuture<bool> signInSilently();
  // Signs out, drops the calendar client and deletes the setting "preferredGoogleAccountId".
  static QFuture<void> signOut();

  // Deletes the event from the calendar "primary"; false at once without a calendar connection.
  // Never fails.
  static QFuture<bool> deleteEvent(const QString& eventId);

  // Whether a calendar client is ready (the user is signed in).
  static bool isConnected();

  static void resetForTest();
};

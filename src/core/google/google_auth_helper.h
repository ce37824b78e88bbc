#pragma once

#include <QFuture>
#include <QString>
#include <stdexcept>

// Why no ID token could be had.
class GoogleAuthError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The user's Google ID token for the app's own server and the signaling server.
class GoogleAuthHelper {
 public:
  GoogleAuthHelper() = delete;

  // A non-empty ID token that is valid for at least another minute (refreshed when needed, with a
  // silent sign-in when there is no session). Fails with GoogleAuthError "Google sign-in
  // required" when no silent sign-in is possible, and "Failed to obtain Google ID token" when the
  // sign-in worked but gave no ID token. Calls made while a refresh runs share it.
  static QFuture<QString> getIdToken();
};

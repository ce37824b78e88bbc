#pragma once

#include <QFuture>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

#include "core/base/date_time.h"
#include "core/google/google_callback_listener.h"

// The Google sign-in of the desktop app: the OAuth 2.0 authorization-code flow with PKCE (S256)
// through the system browser and a loopback listener, the tokens and the account's identity in
// memory, the refresh token in the secure credential store (through BoxwellService) so that the
// next start signs in silently, token refreshes and sign-out. Static members only; UI thread.
//
// Signed in means that the access token and the account's e-mail are both known. Tokens, codes,
// the PKCE verifier, the callback address and the client secret never reach a log line, an
// exception text or the settings box.
class WindowsGoogleAuthService {
 public:
  // Opens an address in the system browser; false when it could not.
  using BrowserOpener = std::function<bool(const QUrl&)>;

  static std::optional<QString> accessToken();
  static std::optional<QString> refreshToken();
  static std::optional<QString> idToken();
  static std::optional<DateTime> tokenExpiry();  // local
  static std::optional<QString> userId();
  static std::optional<QString> userEmail();
  static std::optional<QString> userName();
  static bool isSignedIn() { return accessToken().has_value() && userEmail().has_value(); }

  // Interactive sign-in; true when signed in afterwards. A sign-in still waiting for the browser
  // is cancelled first (it ends with false). Never fails.
  static QFuture<bool> signIn();
  // Sign-in from the stored refresh token; false at once when none is stored. Never fails.
  static QFuture<bool> signInSilently();
  // Forgets every token and the identity, in memory and in the secure store (a failure of the
  // store's deletion fails the future; memory is cleared all the same). Nothing is sent to Google.
  static QFuture<void> signOut();
  // The ID token, refreshed first when it expires within 60 seconds; none when there is none.
  // Never fails.
  static QFuture<std::optional<QString>> getValidIdToken();

  // --- Steps (public for tests) ---
  // New tokens from the refresh token. A refresh refused with invalid_grant or invalid_client
  // signs out; any other failure (a server error, 429, no connection) keeps the account and its
  // tokens. Refreshes asked for while one runs share its outcome.
  static QFuture<bool> refreshAccessToken();
  static QFuture<bool> exchangeCodeForTokens(const QString& code, const QString& verifier, const QString& redirectUri);
  static QFuture<void> fetchUserInfo();
  // 32 secure random bytes as base64url without "=" (43 characters).
  static QString generateCodeVerifier();
  // base64url (no "=") of the SHA-256 of the verifier's UTF-8 bytes.
  static QString generateCodeChallenge(const QString& verifier);
  // "http://localhost:<port>/callback".
  static QString redirectUri(quint16 port);
  // The consent page's address with the query of the sign-in.
  static QUrl authorizationUrl(const QString& challenge, const QString& state, const QString& redirectUri);

  // The browser opener (nullptr: the system's).
  static void setBrowserOpener(BrowserOpener opener);
  // Where the texts of the browser's answer pages come from (the interface's language).
  static void setCallbackPageTexts(std::function<GoogleCallbackPageTexts()> texts);
  // How long the listener waits for the browser (5 minutes).
  static void setCallbackTimeoutMs(int ms);
  // The port of the listener of a sign-in that is waiting; 0 when none is.
  static quint16 pendingCallbackPort();

  static void resetForTest();
};

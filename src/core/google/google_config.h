#pragma once

#include <QString>
#include <QUrl>

// Where the app finds Google and who it is to Google: the product settings of the sign-in, the
// ID-token keys and the Calendar client. Every address has Google's own value as its default and
// can be replaced by an environment variable of the same purpose (for a test installation) or,
// in-process, by a setter. The client identifier and secret come from the build environment
// (TAVIO_GOOGLE_CLIENT_ID, TAVIO_GOOGLE_CLIENT_SECRET at configure time); the secret is never
// written into the source, a log line or the settings box.
class GoogleConfig {
 public:
  GoogleConfig() = delete;

  // The issuers Google signs its ID tokens as.
  static constexpr const char* kIssuer = "https://accounts.google.com";
  static constexpr const char* kIssuerShort = "accounts.google.com";
  // Read and write access to the user's calendars.
  static constexpr const char* kCalendarScope = "https://www.googleapis.com/auth/calendar";
  // The loopback redirect: "http://localhost:<port>/callback".
  static constexpr quint16 kDefaultCallbackPort = 8585;
  static constexpr const char* kCallbackPath = "/callback";

  // "https://accounts.google.com/o/oauth2/v2/auth"; TAVIO_GOOGLE_AUTH_URL.
  static QUrl authorizationEndpoint();
  // "https://oauth2.googleapis.com/token"; TAVIO_GOOGLE_TOKEN_URL.
  static QUrl tokenEndpoint();
  // "https://www.googleapis.com/oauth2/v2/userinfo"; TAVIO_GOOGLE_USERINFO_URL.
  static QUrl userInfoEndpoint();
  // "https://www.googleapis.com/" (the Calendar v3 service lies under "calendar/v3/");
  // TAVIO_GOOGLE_API_ROOT.
  static QUrl apiRoot();
  // "https://www.googleapis.com/oauth2/v3/certs"; TAVIO_GOOGLE_JWKS_URL.
  static QUrl jwksEndpoint();

  // The OAuth client identifier (empty when the build had none); TAVIO_GOOGLE_CLIENT_ID at run
  // time replaces the built-in one.
  static QString clientId();
  // The OAuth client secret of the build (empty by default).
  static QString clientSecret();
  // The loopback listener's port, 8585; 0 lets the system choose (tests run side by side).
  static quint16 callbackPort();

  // In-process replacements (an empty address restores the default).
  static void setAuthorizationEndpoint(const QUrl& url);
  static void setTokenEndpoint(const QUrl& url);
  static void setUserInfoEndpoint(const QUrl& url);
  static void setApiRoot(const QUrl& url);
  static void setJwksEndpoint(const QUrl& url);
  static void setClientId(const QString& id);
  static void setClientSecret(const QString& secret);
  static void setCallbackPort(quint16 port);

  // Back to the defaults of the build.
  static void resetForTest();
};

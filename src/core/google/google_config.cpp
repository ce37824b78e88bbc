/*
 * Resolves each Google address and client setting from up to three sources in order: an in-process
 * override, an environment variable, then a value built into the program. The overrides live in
 * one function-local static struct that every getter and setter shares, so a setter's value holds
 * until the next setter or until resetForTest replaces the whole struct. Addresses treat an empty
 * QUrl as "not set", while the client id, secret and port use std::optional, so any value assigned
 * to them wins.
 */
#include "core/google/google_config.h"

#include <optional>

#ifndef TAVIO_GOOGLE_CLIENT_ID
#define TAVIO_GOOGLE_CLIENT_ID ""
#endif
#ifndef TAVIO_GOOGLE_CLIENT_SECRET
#define TAVIO_GOOGLE_CLIENT_SECRET ""
#endif

namespace {

// An empty QUrl means the address is not overridden; the optional fields count as set once
// assigned, whatever the value.
struct Overrides {
  QUrl authorization;
  QUrl token;
  QUrl userInfo;
  QUrl apiRoot;
  QUrl jwks;
  std::optional<QString> clientId;
  std::optional<QString> clientSecret;
  std::optional<quint16> callbackPort;
};

// Built on first call, so the overrides exist before any getter or setter uses them, whatever the
// order of static initialization.
Overrides& overrides() {
  static Overrides o;
  return o;
}

// Returns the first non-empty of: the override, the environment variable decoded as UTF-8, the
// Latin-1 fallback; a variable set to an empty string counts as unset.
QUrl pick(const QUrl& set, const char* env, const char* fallback) {
  if (!set.isEmpty()) return set;
  const QByteArray fromEnv = qgetenv(env);
  if (!fromEnv.isEmpty()) return QUrl(QString::fromUtf8(fromEnv));
  return QUrl(QString::fromLatin1(fallback));
}

}  // namespace

QUrl GoogleConfig::authorizationEndpoint() {
  return pick(overrides().authorization, "TAVIO_GOOGLE_AUTH_URL", "https://accounts.google.com/o/oauth2/v2/auth");
}
QUrl GoogleConfig::tokenEndpoint() {
  return pick(overrides().token, "TAVIO_GOOGLE_TOKEN_URL", "https://oauth2.googleapis.com/token");
}
QUrl GoogleConfig::userInfoEndpoint() {
  return pick(overrides().userInfo, "TAVIO_GOOGLE_USERINFO_URL", "https://www.googleapis.com/oauth2/v2/userinfo");
}
QUrl GoogleConfig::apiRoot() { return pick(overrides().apiRoot, "TAVIO_GOOGLE_API_ROOT", "https://www.googleapis.com/"); }
QUrl GoogleConfig::jwksEndpoint() {
  return pick(overrides().jwks, "TAVIO_GOOGLE_JWKS_URL", "https://www.googleapis.com/oauth2/v3/certs");
}

// Same order as pick, except that an override of any string, even an empty one, takes precedence
// over the environment.
QString GoogleConfig::clientId() {
  if (overrides().clientId) return *overrides().clientId;
  const QByteArray fromEnv = qgetenv("TAVIO_GOOGLE_CLIENT_ID");
  if (!fromEnv.isEmpty()) return QString::fromUtf8(fromEnv);
  return QStringLiteral(TAVIO_GOOGLE_CLIENT_ID);
}

// No environment variable is read here: only an override or the value compiled in.
QString GoogleConfig::clientSecret() {
  if (overrides().clientSecret) return *overrides().clientSecret;
  return QStringLiteral(TAVIO_GOOGLE_CLIENT_SECRET);
}

quint16 GoogleConfig::callbackPort() {
  if (overrides().callbackPort) return *overrides().callbackPort;
  return kDefaultCallbackPort;
}

void GoogleConfig::setAuthorizationEndpoint(const QUrl& url) { overrides().authorization = url; }
void GoogleConfig::setTokenEndpoint(const QUrl& url) { overrides().token = url; }
void GoogleConfig::setUserInfoEndpoint(const QUrl& url) { overrides().userInfo = url; }
void GoogleConfig::setApiRoot(const QUrl& url) { overrides().apiRoot = url; }
void GoogleConfig::setJwksEndpoint(const QUrl& url) { overrides().jwks = url; }
void GoogleConfig::setClientId(const QString& id) { overrides().clientId = id; }
void GoogleConfig::setClientSecret(const QString& secret) { overrides().clientSecret = secret; }
void GoogleConfig::setCallbackPort(quint16 port) { overrides().callbackPort = port; }

// Assigning a fresh struct clears every override at once, so later getters fall back to the
// environment and the build values.
void GoogleConfig::resetForTest() { overrides() = Overrides{}; }

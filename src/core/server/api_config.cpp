/*
 * Resolves each server setting in a fixed order: an in-process override held in one shared
 * Overrides record, else a trimmed environment variable, else a compiled-in default. Every getter
 * and setter locks the record's mutex, so threads never interleave on a field. Only the API key is
 * cached after its first lookup; the other settings reread the environment on every call, and
 * resetForTest clears both the overrides and that cache.
 */
#include "core/server/api_config.h"

#include <QHostAddress>
#include <QMutex>
#include <QMutexLocker>
#include <optional>

#ifndef TAVIO_BUILD_API_KEY
#define TAVIO_BUILD_API_KEY ""
#endif
#ifndef TAVIO_BUILD_WEB_CLIENT_IDS
#define TAVIO_BUILD_WEB_CLIENT_IDS ""
#endif

namespace {

// An empty string or list here means "not overridden", while webClientIds is optional so that a
// set list, even an empty one, replaces the environment.
struct Overrides {
  QMutex mutex;
  QString baseUrl, apiKey, controlUrl, updateManifestUrl;
  QStringList stunServers;
  std::optional<QStringList> webClientIds;
  // Filled by the first apiKey() call that finds no override; later changes to the environment are
  // not seen until resetForTest clears it.
  std::optional<QString> resolvedApiKey;
};

Overrides& overrides() {
  // Allocated once and never deleted, so the record stays valid even for calls made while other
  // statics are being destroyed.
  static auto* o = new Overrides;
  return *o;
}

QString fromEnvironment(const char* name, const QString& fallback) {
  // A value of only white space counts as unset: "  " trims to empty and yields the fallback.
  const QString value = qEnvironmentVariable(name).trimmed();
  return value.isEmpty() ? fallback : value;
}

// Splits on commas and drops blank items: " a, ,b " gives ["a", "b"].
QStringList commaList(const QString& text) {
  QStringList items;
  for (const QString& s : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    const QString item = s.trimmed();
    if (!item.isEmpty()) items << item;
  }
  return items;
}

// Strips every trailing slash, not just one: "host/api//" becomes "host/api".
QString withoutTrailingSlash(QString url) {
  while (url.endsWith(QLatin1Char('/'))) url.chop(1);
  return url;
}

}  // namespace

QString ApiConfig::baseUrl() {
  Overrides& o = overrides();
  QMutexLocker lock(&o.mutex);
  // An override was already stripped by setBaseUrl; the environment value is stripped here on each
  // call.
  if (!o.baseUrl.isEmpty()) return o.baseUrl;
  return withoutTrailingSlash(fromEnvironment("TAVIO_API_BASE_URL", QStringLiteral("https://api.tavio.app")));
}

QString ApiConfig::signalingWsUrl() {
  QString url = baseUrl();
  const qsizetype at = url.indexOf(QLatin1String("http"));
  if (at >= 0) url.replace(at, 4, QStringLiteral("ws"));
  return url + QStringLiteral("/ws/signaling");
}

QString ApiConfig::apiKey() {
  Overrides& o = overrides();
  QMutexLocker lock(&o.mutex);
  // An override wins without touching the cache, so clearing it with an empty key falls back to
  // the cached value.
  if (!o.apiKey.isEmpty()) return o.apiKey;
  // _resolveApiKey: the configured value, looked up once.
  if (!o.resolvedApiKey) o.resolvedApiKey = fromEnvironment("TAVIO_API_KEY", QStringLiteral(TAVIO_BUILD_API_KEY));
  return *o.resolvedApiKey;
}

QString ApiConfig::controlUrl() {
  Overrides& o = overrides();
  QMutexLocker lock(&o.mutex);
  if (!o.controlUrl.isEmpty()) return o.controlUrl;
  return fromEnvironment("TAVIO_CONTROL_URL", QStringLiteral("https://api.tavio.app:443"));
}

QStringList ApiConfig::stunServers() {
  Overrides& o = overrides();
  QMutexLocker lock(&o.mutex);
  if (!o.stunServers.isEmpty()) return o.stunServers;
  const QStringList servers = commaList(qEnvironmentVariable("TAVIO_STUN_SERVERS"));
  // The environment list is used only when it has at least one non-blank item; otherwise the two
  // built-in servers are returned.
  if (!servers.isEmpty()) return servers;
  return {QStringLiteral("stun:stun.l.google.com:19302"), QStringLiteral("stun:stun1.l.google.com:19302")};
}

QString ApiConfig::updateManifestUrl() {
  Overrides& o = overrides();
  QMutexLocker lock(&o.mutex);
  if (!o.updateManifestUrl.isEmpty()) return o.updateManifestUrl;
  return fromEnvironment("TAVIO_UPDATE_MANIFEST_URL", QStringLiteral("https://download.tavio.app/download/latest.json"));
}

QStringList ApiConfig::webClientIds() {
  Overrides& o = overrides();
  QMutexLocker lock(&o.mutex);
  // A set list is returned even when empty; only resetForTest goes back to the environment.
  if (o.webClientIds) return *o.webClientIds;
  return commaList(fromEnvironment("TAVIO_WEB_CLIENT_IDS", QStringLiteral(TAVIO_BUILD_WEB_CLIENT_IDS)));
}

bool ApiConfig::isSecureOrLoopback(const QUrl& url) {
  // Relative or host-less URLs fail before the scheme is looked at.
  if (!url.isValid() || url.host().isEmpty()) return false;
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("https") || scheme == QLatin1String("wss")) return true;
  if (scheme != QLatin1String("http") && scheme != QLatin1String("ws")) return false;
  const QString host = url.host().toLower();
  // Apart from the name localhost, only a literal loopback IPv4 or IPv6 address passes; other host
  // names are not resolved and fail.
  if (host == QLatin1String("localhost")) return true;
  QHostAddress address;
  return address.setAddress(host) && address.isLoopback();
}

void ApiConfig::setBaseUrl(const QString& url) {
  QMutexLocker lock(&overrides().mutex);
  // Stripping here keeps endpoint(path) from producing a double slash.
  overrides().baseUrl = withoutTrailingSlash(url);
}

void ApiConfig::setApiKey(const QString& key) {
  QMutexLocker lock(&overrides().mutex);
  overrides().apiKey = key;
}

void ApiConfig::setControlUrl(const QString& url) {
  QMutexLocker lock(&overrides().mutex);
  overrides().controlUrl = url;
}

void ApiConfig::setStunServers(const QStringList& servers) {
  QMutexLocker lock(&overrides().mutex);
  overrides().stunServers = servers;
}

void ApiConfig::setUpdateManifestUrl(const QString& url) {
  QMutexLocker lock(&overrides().mutex);
  overrides().updateManifestUrl = url;
}

void ApiConfig::setWebClientIds(const QStringList& ids) {
  QMutexLocker lock(&overrides().mutex);
  // Joining and re-splitting trims each id and drops blank ones: {" a", ""} becomes {"a"}; an id
  // holding a comma becomes several.
  overrides().webClientIds = commaList(ids.join(QLatin1Char(',')));
}

void ApiConfig::resetForTest() {
  Overrides& o = overrides();
  QMutexLocker lock(&o.mutex);
  o.baseUrl.clear();
  o.apiKey.clear();
  o.controlUrl.clear();
  o.updateManifestUrl.clear();
  o.stunServers.clear();
  o.webClientIds.reset();
  o.resolvedApiKey.reset();
}

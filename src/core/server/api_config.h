#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

// The addresses and the key by which the app reaches its own server and the services around it.
// Each is a product setting: the shipped value is the default, an environment variable of the
// same meaning replaces it (for a whole process, e.g. one started by a test), and a setter
// replaces it within the process (in-process tests). Nothing here knows what stands behind an
// address.
//
//   setting             environment variable          shipped value
//   baseUrl             TAVIO_API_BASE_URL            https://api.tavio.app
//   apiKey              TAVIO_API_KEY                 the build's TAVIO_API_KEY
//   controlUrl          TAVIO_CONTROL_URL             https://api.tavio.app:443
//   stunServers         TAVIO_STUN_SERVERS (a ",")    stun:stun.l.google.com:19302,
//                                                     stun:stun1.l.google.com:19302
//   updateManifestUrl   TAVIO_UPDATE_MANIFEST_URL     https://download.tavio.app/download/latest.json
//   webClientIds        TAVIO_WEB_CLIENT_IDS (a ",")  the build's TAVIO_WEB_CLIENT_IDS
class ApiConfig {
 public:
  // The app server's base address: scheme, host and port, without a trailing "/".
  static QString baseUrl();
  // baseUrl with its first "http" turned into "ws" ("https" gives "wss"), then "/ws/signaling".
  static QString signalingWsUrl();
  // baseUrl followed by `path` (which begins with "/").
  static QString endpoint(const QString& path) { return baseUrl() + path; }

  // Sent as "X-API-Key" with every request to the app server (64 lower-case hex characters).
  // Every copy of the app holds it: it names the app, never the user. Resolved at first use.
  static QString apiKey();

  // The mesh control server the mesh node is given.
  static QString controlUrl();

  // Two STUN servers, each "stun:" + host + ":" + port.
  static QStringList stunServers();

  // The update manifest on the update server (not the app server).
  static QString updateManifestUrl();

  // The OAuth client ids of the product's web pages. A page proves its user with a Google ID
  // token issued to the page, so its audience is the web client's id, not the app's own; these
  // ids are accepted as audiences of a page's token besides the app's client id. Empty entries
  // are left out; empty when the build named none.
  static QStringList webClientIds();

  // Whether a request carrying the user's proof may go to `url`: https or wss, or plain http
  // or ws only to a loopback host (a server on this machine, as in tests).
  static bool isSecureOrLoopback(const QUrl& url);

  // In-process replacements; an empty text restores the default.
  static void setBaseUrl(const QString& url);
  static void setApiKey(const QString& key);
  static void setControlUrl(const QString& url);
  static void setStunServers(const QStringList& servers);
  static void setUpdateManifestUrl(const QString& url);
  static void setWebClientIds(const QStringList& ids);

  static void resetForTest();
};

#pragma once

#include <QByteArray>
#include <QFuture>
#include <QJsonObject>
#include <QString>

// One answer of the app server.
struct AppServerReply {
  int status = 0;
  QByteArray body;  // empty when the body was not asked for
};

// Requests to the app server: POST of a JSON object to ApiConfig::endpoint(path) with
// "Content-Type: application/json" and the API key in "X-API-Key". The address must be https
// (plain http only to this machine), redirects are not followed, the answer must begin within
// the first-byte limit, the whole exchange ends within the total limit, and a body larger than
// the cap fails the request before it is read whole. The future fails with std::runtime_error
// whose text names what went wrong and never holds the request's body or key.
// Runs on the calling thread's event loop (the UI thread).
class AppServerClient {
 public:
  struct Limits {
    int firstByteMs = 15000;
    int totalMs = 60000;
    qint64 maxBodyBytes = 1024 * 1024;
  };

  static QFuture<AppServerReply> post(const QString& path, const QJsonObject& body, bool readBody = true);
  // The same with a body already written and its own "Content-Type". Without `readBody` the
  // reply settles with its status as soon as the status and headers have arrived.
  static QFuture<AppServerReply> postBytes(const QString& path, const QByteArray& body, const QByteArray& contentType,
                                           bool readBody = true);

  // The body as a JSON object; throws std::runtime_error when it is not UTF-8 or not an object.
  static QJsonObject decodeObject(const QByteArray& body);

  static Limits limits();
  static void setLimitsForTest(const Limits& limits);
  static void resetForTest();
};

/*
 * Sends one POST per call to the app server and returns a future settled through a shared
 * Exchange, kept alive by the lambdas connected to the reply and its two timers. Before sending,
 * the URL must pass ApiConfig::isSecureOrLoopback, and the request gets the API key header, manual
 * redirects and no cache saving. The first-byte timer stops at the first headers or data, the
 * total timer bounds the whole exchange, and the body is read against a size cap. Whichever of
 * timeout, size failure, early status or finish comes first settles the promise, and stop() then
 * detaches and deletes the reply.
 */
#include "core/server/app_server_client.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QPromise>
#include <QStringDecoder>
#include <QTimer>
#include <memory>
#include <stdexcept>

#include "core/server/api_config.h"

namespace {

// Each postBytes copies these at its start, so changing them affects only requests started
// afterwards.
AppServerClient::Limits& currentLimits() {
  static AppServerClient::Limits limits;
  return limits;
}

QNetworkAccessManager& network() {
  // One manager for the process, never deleted; it lives on the thread that first calls network().
  static auto* nam = new QNetworkAccessManager;
  return *nam;
}

// One request in flight: the reply, its timers and the promise, settled exactly once.
struct Exchange {
  QPromise<AppServerReply> promise;
  QPointer<QNetworkReply> reply;
  QPointer<QTimer> firstByte;  // children of the reply, so they go with it
  QPointer<QTimer> total;
  QByteArray body;
  bool readBody = true;
  bool headersSeen = false;
  bool settled = false;

  // Both fail and succeed check settled first, so the first outcome wins and later signals or
  // timeouts are ignored.
  void fail(const QString& message) {
    if (settled) return;
    settled = true;
    stop();
    promise.setException(std::make_exception_ptr(std::runtime_error(message.toStdString())));
    promise.finish();
  }
  void succeed(int status) {
    if (settled) return;
    settled = true;
    stop();
    promise.addResult(AppServerReply{status, readBody ? body : QByteArray()});
    promise.finish();
  }
  void stop() {
    if (firstByte) firstByte->stop();
    if (total) total->stop();
    if (reply) {
      // Disconnecting before abort keeps abort's own finished signal from reaching the handlers;
      // deleteLater defers deletion because stop can run inside one of the reply's own signal
      // handlers.
      reply->disconnect();
      if (firstByte) firstByte->disconnect();
      if (total) total->disconnect();
      if (reply->isRunning()) reply->abort();
      reply->deleteLater();
    }
  }
};

}  // namespace

QFuture<AppServerReply> AppServerClient::post(const QString& path, const QJsonObject& json, bool readBody) {
  return postBytes(path, QJsonDocument(json).toJson(QJsonDocument::Compact), QByteArrayLiteral("application/json"),
                   readBody);
}

QFuture<AppServerReply> AppServerClient::postBytes(const QString& path, const QByteArray& body,
                                                   const QByteArray& contentType, bool readBody) {
  auto ex = std::make_shared<Exchange>();
  // Started before any failure path, so fail() always acts on a running promise and the returned
  // future is valid.
  ex->promise.start();
  QFuture<AppServerReply> future = ex->promise.future();
  ex->readBody = readBody;

  const QUrl url(ApiConfig::endpoint(path));
  if (!ApiConfig::isSecureOrLoopback(url)) {
    ex->fail(QStringLiteral("The app server address must use https"));
    return future;
  }

  QNetworkRequest request(url);
  request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
  request.setRawHeader("X-API-Key", ApiConfig::apiKey().toUtf8());
  // A 3xx answer is not followed; it settles with its own status.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);

  const Limits limits = currentLimits();
  ex->reply = network().post(request, body);
  QNetworkReply* reply = ex->reply;

  // Every connection below belongs to the reply or its timers, so deleting the reply after the
  // exchange settles releases the exchange.
  ex->firstByte = new QTimer(reply);
  // Both timers are single-shot and are stopped by stop() once the exchange settles.
  ex->total = new QTimer(reply);
  ex->firstByte->setSingleShot(true);
  ex->total->setSingleShot(true);
  // The message shows whole seconds: 15000 ms gives "15", while 1500 ms would give "1".
  QObject::connect(ex->firstByte, &QTimer::timeout, [ex, limits] {
    ex->fail(QStringLiteral("The app server did not answer within %1 seconds").arg(limits.firstByteMs / 1000));
  });
  QObject::connect(ex->total, &QTimer::timeout, [ex, limits] {
    ex->fail(QStringLiteral("The app server's answer took longer than %1 seconds").arg(limits.totalMs / 1000));
  });
  ex->firstByte->start(limits.firstByteMs);
  ex->total->start(limits.totalMs);

  // Headers count as the first byte; without readBody the status settles the exchange at once, and
  // a declared Content-Length above the cap fails before any body is read. headersSeen ignores
  // later header changes.
  QObject::connect(reply, &QNetworkReply::metaDataChanged, [ex, limits] {
    if (!ex->reply || ex->headersSeen) return;
    ex->headersSeen = true;
    ex->firstByte->stop();
    if (!ex->readBody) {
      ex->succeed(ex->reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt());
      return;
    }
    const QVariant length = ex->reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > limits.maxBodyBytes) {
      ex->fail(QStringLiteral("The app server's answer is too large"));
    }
  });
  QObject::connect(reply, &QNetworkReply::readyRead, [ex, limits] {
    if (!ex->reply) return;
    ex->firstByte->stop();
    // Reading one byte more than the room left detects an oversized body without buffering it:
    // with a 1048576-byte cap and 1048570 held, room is 6, up to 7 bytes are read, and 7 fails.
    const qint64 room = limits.maxBodyBytes - ex->body.size();
    const QByteArray chunk = ex->reply->read(room + 1);
    if (chunk.size() > room) {
      ex->fail(QStringLiteral("The app server's answer is too large"));
      return;
    }
    ex->body += chunk;
  });
  QObject::connect(reply, &QNetworkReply::finished, [ex, limits] {
    if (!ex->reply || ex->settled) return;
    QNetworkReply* r = ex->reply;
    const QVariant status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No valid HTTP status means the connection itself failed; an HTTP error status such as 500
    // still succeeds with that status.
    if (!status.isValid()) {
      ex->fail(QStringLiteral("Cannot reach the app server: %1").arg(r->errorString()));
      return;
    }
    // Data not yet read by readyRead is drained under the same cap before settling.
    const qint64 room = limits.maxBodyBytes - ex->body.size();
    const QByteArray rest = r->read(room + 1);
    if (rest.size() > room) {
      ex->fail(QStringLiteral("The app server's answer is too large"));
      return;
    }
    ex->body += rest;
    ex->succeed(status.toInt());
  });
  return future;
}

QJsonObject AppServerClient::decodeObject(const QByteArray& body) {
  // Stateless decoding flags any invalid UTF-8 in the body, which is reported as its own error
  // before JSON parsing.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = decoder.decode(body);
  if (decoder.hasError()) throw std::runtime_error("The app server's answer is not UTF-8");
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
  if (error.error != QJsonParseError::NoError) {
    throw std::runtime_error("The app server's answer is not JSON: " + error.errorString().toStdString());
  }
  if (!doc.isObject()) throw std::runtime_error("The app server's answer is not a JSON object");
  return doc.object();
}

AppServerClient::Limits AppServerClient::limits() { return currentLimits(); }
void AppServerClient::setLimitsForTest(const Limits& limits) { currentLimits() = limits; }
void AppServerClient::resetForTest() { currentLimits() = Limits{}; }

/*
 * Sends each request through a per-thread QNetworkAccessManager and turns its QNetworkReply into a
 * GoogleHttpAnswer delivered through a promise. send sets the time limit and turns off redirects
 * and caching. Its readyRead handler then collects the body into a buffer shared with the finished
 * handler, aborting once the size cap would be passed. The finished handler sorts the outcome into
 * an over-size answer, an HTTP answer with status and lower-cased headers, or a transport error
 * with status 0. postForm is send with a body built by formBody, and the answer's helpers parse
 * the body again on each call.
 */
#include "core/google/google_http.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QThread>
#include <QUrlQuery>
#include <memory>

namespace {

// One manager per thread that talks to Google (the UI thread in the app), kept for the process.
QNetworkAccessManager& network() {
  // Created on first use on each thread and never deleted, so it lasts for the rest of the
  // process.
  static thread_local QNetworkAccessManager* nam = nullptr;
  if (!nam) nam = new QNetworkAccessManager;
  return *nam;
}

}  // namespace

// Parses on every call; invalid JSON and a top-level array both give an empty object, the same as
// "{}".
QJsonObject GoogleHttpAnswer::json() const {
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return {};
  return doc.object();
}

// Linear scan returning the first match; the comparison is exact, so the name must be given in
// lower case like the stored names.
QByteArray GoogleHttpAnswer::header(const QByteArray& name) const {
  for (const auto& [n, v] : headers) {
    if (n == name) return v;
  }
  return {};
}

// {"error":"invalid_grant"} gives "invalid_grant";
// {"error":{"status":"PERMISSION_DENIED","errors":[{"reason":"forbidden"}]}} gives "forbidden";
// with no errors list or an empty reason it gives the status.
QString GoogleHttpAnswer::errorCode() const {
  const QJsonObject o = json();
  const QJsonValue e = o.value(QStringLiteral("error"));
  if (e.isString()) return e.toString();
  if (e.isObject()) {
    const QJsonObject eo = e.toObject();
    const QJsonArray errors = eo.value(QStringLiteral("errors")).toArray();
    if (!errors.isEmpty()) {
      const QString reason = errors.first().toObject().value(QStringLiteral("reason")).toString();
      if (!reason.isEmpty()) return reason;
    }
    return eo.value(QStringLiteral("status")).toString();
  }
  return {};
}

QFuture<GoogleHttpAnswer> GoogleHttp::send(const QByteArray& method, const QUrl& url, const Headers& headers,
                                           const QByteArray& body, int timeoutMs, qint64 maxBytes) {
  // Shared so that the finished handler keeps the promise alive after send returns; it is started
  // at once so the future counts as running.
  auto promise = std::make_shared<QPromise<GoogleHttpAnswer>>();
  promise->start();
  QFuture<GoogleHttpAnswer> future = promise->future();

  QNetworkRequest request(url);
  for (const auto& [name, value] : headers) request.setRawHeader(name, value);
  request.setTransferTimeout(timeoutMs);
  // Redirects are not followed, and the HTTP cache is neither read nor written.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
  QNetworkReply* reply = network().sendCustomRequest(request, method, body);

  auto received = std::make_shared<QByteArray>();
  auto tooLarge = std::make_shared<bool>(false);
  QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, received, tooLarge, maxBytes] {
    if (*tooLarge) return;
    // Checked before reading: with maxBytes 100, 90 held and 20 available, the reply is aborted
    // and those 20 bytes are never appended.
    if (received->size() + reply->bytesAvailable() > maxBytes) {
      *tooLarge = true;
      reply->abort();
      return;
    }
    received->append(reply->readAll());
  });
  // abort() also ends in finished, so this handler runs for completed, failed and cut-off replies
  // alike.
  QObject::connect(reply, &QNetworkReply::finished, reply, [reply, received, tooLarge, maxBytes, promise] {
    reply->deleteLater();
    GoogleHttpAnswer answer;
    // Picks up bytes that readyRead left unread, under the same cap.
    if (!*tooLarge && received->size() + reply->bytesAvailable() <= maxBytes) {
      received->append(reply->readAll());
    } else {
      *tooLarge = true;
    }
    const QNetworkReply::NetworkError error = reply->error();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // An HTTP error status still carries Google's error body; a transport error carries nothing.
    const bool httpError = error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownServerError;
    if (*tooLarge) {
      answer.transportError = QStringLiteral("answer larger than %1 bytes").arg(maxBytes);
    } else if (status > 0 && (error == QNetworkReply::NoError || httpError)) {
      answer.status = status;
      answer.body = *received;
      // Names are lower-cased here so that header() can match them exactly.
      for (const auto& [n, v] : reply->rawHeaderPairs()) answer.headers.append({n.toLower(), v});
    } else {
      answer.transportError = QStringLiteral("network error %1").arg(int(error));
    }
    // A result is always added before finish, so the future never ends empty or with an exception.
    promise->addResult(answer);
    promise->finish();
  });
  return future;
}

// Keeps field order: {("a","x y"),("b","&")} gives "a=x%20y&b=%26"; an empty list gives an empty
// body.
QByteArray GoogleHttp::formBody(const QList<QPair<QString, QString>>& fields) {
  QByteArray out;
  for (const auto& [name, value] : fields) {
    if (!out.isEmpty()) out += '&';
    out += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
  }
  return out;
}

QFuture<GoogleHttpAnswer> GoogleHttp::postForm(const QUrl& url, const QList<QPair<QString, QString>>& fields,
                                               int timeoutMs) {
  // Only the content type is set; the size cap stays at the default.
  return send("POST", url, {{"Content-Type", "application/x-www-form-urlencoded"}}, formBody(fields), timeoutMs);
}

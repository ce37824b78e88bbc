#pragma once

#include <QByteArray>
#include <QFuture>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

// One request to a Google endpoint and its whole answer. Every request has a time limit and
// every answer a size limit, so nothing waits or grows forever. The future completes on the
// calling thread's event loop and never fails: a transport problem (no connection, a dropped or
// truncated answer, the time limit, an answer over the size limit) is an answer with status 0.
struct GoogleHttpAnswer {
  int status = 0;  // the HTTP status; 0 when no complete answer arrived
  QByteArray body;
  QList<QPair<QByteArray, QByteArray>> headers;  // names lower-cased
  QString transportError;  // what went wrong when status is 0 (never the request's contents)

  bool ok() const { return status >= 200 && status < 300; }
  // The body as a JSON object (empty when it is none).
  QJsonObject json() const;
  // The first header of that (lower-case) name; empty when absent.
  QByteArray header(const QByteArray& name) const;
  // Google's error code: "error" as text (OAuth), or "error.status" / "error.errors[0].reason"
  // (API errors); empty when the body has none.
  QString errorCode() const;
};

class GoogleHttp {
 public:
  GoogleHttp() = delete;

  static constexpr int kDefaultTimeoutMs = 30000;
  static constexpr qint64 kDefaultMaxBytes = 4 * 1024 * 1024;

  using Headers = QList<QPair<QByteArray, QByteArray>>;

  static QFuture<GoogleHttpAnswer> send(const QByteArray& method, const QUrl& url, const Headers& headers = {},
                                        const QByteArray& body = {}, int timeoutMs = kDefaultTimeoutMs,
                                        qint64 maxBytes = kDefaultMaxBytes);

  // A form-encoded POST ("application/x-www-form-urlencoded") of the fields in the given order.
  static QFuture<GoogleHttpAnswer> postForm(const QUrl& url, const QList<QPair<QString, QString>>& fields,
                                            int timeoutMs = kDefaultTimeoutMs);

  // The form body: each name and value percent-encoded as the form encoding asks, joined by "&".
  static QByteArray formBody(const QList<QPair<QString, QString>>& fields);
};

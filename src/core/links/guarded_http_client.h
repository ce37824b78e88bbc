#pragma once

#include <QByteArray>
#include <QFuture>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <functional>

// What a fetch on behalf of outside content may do. Tests inject a resolver and an address
// policy so that a loopback test server can stand in for a web site.
struct HttpFetchPolicy {
  using Resolver = std::function<QFuture<QList<QHostAddress>>(const QString& host)>;

  Resolver resolve;                                         // empty: the system resolver
  std::function<bool(const QHostAddress&)> addressAllowed;  // empty: UrlGuard::isReachableForOutsideContent
  std::function<bool(const QUrl&)> urlAllowed;              // empty: UrlGuard::isAllowedTarget
  int timeoutMs = 8000;                 // the whole exchange: resolving, redirects, the body
  qint64 maxBodyBytes = 2 * 1024 * 1024;
  bool truncateBody = false;            // keep the first maxBodyBytes instead of failing
  int maxRedirects = 5;
};

struct HttpResponse {
  int status = 0;  // 0 when no response arrived; `error` says why
  QString error;
  QUrl url;        // the URL that answered, after redirects
  QList<QPair<QByteArray, QByteArray>> headers;  // names lower-cased, in arrival order
  QByteArray body;
  bool truncated = false;

  bool ok() const { return status != 0 && error.isEmpty(); }
  // The first header of that (lower-case) name, or an empty array.
  QByteArray header(const QByteArray& lowerName) const;
};

// A small HTTP/1.1 GET client for addresses that come from outside (memos, peers, web pages).
// Unlike QNetworkAccessManager it connects to the very address it checked: the host is resolved
// once, every resolved address passes the policy, and the socket goes to that address (TLS
// still verifies the host name). Redirects are followed here, each target checked again. No
// proxy, no cookies, no credentials, no content encoding. The future always finishes with a
// response; failures are in `error`. Runs on the calling thread's event loop.
class GuardedHttpClient {
 public:
  static QFuture<HttpResponse> get(const QUrl& url,
                                   const QList<QPair<QByteArray, QByteArray>>& headers,
                                   const HttpFetchPolicy& policy = {});

  // The resolver used when a policy names none (the system's, off the calling thread).
  static QFuture<QList<QHostAddress>> systemResolve(const QString& host);
};

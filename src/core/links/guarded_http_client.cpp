#include "core/links/guarded_http_client.h"

#include <QHostInfo>
#include <QNetworkProxy>
#include <QPointer>
#include <QPromise>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <QtConcurrent>

#include <memory>

#include "core/links/url_guard.h"

namespace {

constexpr qint64 kMaxHeaderBytes = 64 * 1024;
constexpr qint64 kSocketBuffer = 256 * 1024;

// One GET with its redirects. Lives on the calling thread and deletes itself when done.
class _HttpExchange : public QObject {
 public:
  _HttpExchange(QList<QPair<QByteArray, QByteArray>> headers, HttpFetchPolicy policy)
      : headers_(std::move(headers)), policy_(std::move(policy)) {
    if (!policy_.resolve) policy_.resolve = &GuardedHttpClient::systemResolve;
    if (!policy_.addressAllowed) policy_.addressAllowed = &UrlGuard::isPublicAddress;
    if (!policy_.urlAllowed) policy_.urlAllowed = &UrlGuard::isAllowedTarget;
    promise_.start();
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, [this] { fail(QStringLiteral("timed out")); });
  }

  QFuture<HttpResponse> future() { return promise_.future(); }

  void start(const QUrl& url) {
    deadline_.start(policy_.timeoutMs);
    request(url);
  }

 private:
  void request(const QUrl& url) {
    dropSocket();
    url_ = url;
    buffer_.clear();
    response_ = HttpResponse{};
    response_.url = url;
    headersDone_ = false;
    chunked_ = false;
    chunksDone_ = false;
    contentLength_ = -1;
    if (!url.isValid() || !policy_.urlAllowed(url)) return fail(QStringLiteral("address refused"));
    const QString host = url.host();
    if (const auto numeric = UrlGuard::numericHost(host)) return connectTo({*numeric});
    QPointer<_HttpExchange> self(this);
    const int generation = ++generation_;
    policy_.resolve(host).then(this, [self, generation](const QList<QHostAddress>& addresses) {
      if (self && self->generation_ == generation) self->connectTo(addresses);
    });
  }

  void connectTo(const QList<QHostAddress>& resolved) {
    if (finished_) return;
    candidates_.clear();
    for (const QHostAddress& a : resolved)
      if (policy_.addressAllowed(a)) candidates_.append(a);
    if (candidates_.isEmpty())
      return fail(resolved.isEmpty() ? QStringLiteral("host not found")
                                     : QStringLiteral("address refused"));
    connectNext();
  }

  void connectNext() {
    dropSocket();
    if (candidates_.isEmpty()) return fail(QStringLiteral("connection failed"));
    const QHostAddress address = candidates_.takeFirst();
    const bool tls = url_.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    const quint16 port = quint16(url_.port(tls ? 443 : 80));
    QTcpSocket* socket = tls ? new QSslSocket(this) : new QTcpSocket(this);
    socket_ = socket;
    socket->setProxy(QNetworkProxy::NoProxy);
    socket->setReadBufferSize(kSocketBuffer);
    connect(socket, &QTcpSocket::readyRead, this, [this] { onData(); });
    connect(socket, &QTcpSocket::disconnected, this, [this] { onClosed(); });
    connect(socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
      if (e == QAbstractSocket::RemoteHostClosedError) return onClosed();
      if (!sent_ && !candidates_.isEmpty()) return connectNext();
      fail(socket_ ? socket_->errorString() : QStringLiteral("network error"));
    });
    sent_ = false;
    if (tls) {
      auto* ssl = static_cast<QSslSocket*>(socket);
      connect(ssl, &QSslSocket::encrypted, this, [this] { sendRequest(); });
      // The address is a literal, so no second lookup happens; the certificate is checked
      // against the URL's host name.
      ssl->connectToHostEncrypted(address.toString(), port, url_.host(QUrl::EncodeUnicode));
    } else {
      connect(socket, &QTcpSocket::connected, this, [this] { sendRequest(); });
      socket->connectToHost(address, port);
    }
  }

  void sendRequest() {
    sent_ = true;
    QByteArray target = url_.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority |
                                       QUrl::RemoveFragment);
    if (!target.startsWith('/')) target.prepend('/');
    QByteArray host = url_.host(QUrl::EncodeUnicode).toLatin1();
    if (host.contains(':')) host = '[' + host + ']';
    const bool tls = url_.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    if (url_.port() != -1 && url_.port() != (tls ? 443 : 80))
      host += ':' + QByteArray::number(url_.port());
    QByteArray out = "GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
    for (const auto& [name, value] : headers_) out += name + ": " + value + "\r\n";
    out += "Connection: close\r\n\r\n";
    socket_->write(out);
  }

  void onData() {
    if (finished_ || !socket_) return;
    while (socket_ && socket_->bytesAvailable() > 0 && !finished_) {
      buffer_ += socket_->read(kSocketBuffer);
      if (!headersDone_) {
        if (!parseHeaders()) return;
        if (!headersDone_) continue;
      }
      if (!takeBody()) return;
    }
  }

  // Reads the status line and headers once they are complete. False when the exchange ended.
  bool parseHeaders() {
    for (;;) {
      const qsizetype end = buffer_.indexOf("\r\n\r\n");
      if (end < 0) {
        if (buffer_.size() > kMaxHeaderBytes) {
          fail(QStringLiteral("response headers too large"));
          return false;
        }
        return true;
      }
      const QList<QByteArray> lines = buffer_.left(end).split('\n');
      buffer_.remove(0, end + 4);
      const QList<QByteArray> status = lines.value(0).trimmed().split(' ');
      bool ok = false;
      const int code = status.value(1).toInt(&ok);
      if (!status.value(0).startsWith("HTTP/1.") || !ok || code < 100 || code > 999) {
        fail(QStringLiteral("malformed response"));
        return false;
      }
      if (code >= 100 && code < 200) continue;  // interim answer; the real one follows
      response_.status = code;
      for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) continue;
        response_.headers.append({line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed()});
      }
      headersDone_ = true;
      break;
    }
    const int code = response_.status;
    const QByteArray location = response_.header("location");
    if ((code == 301 || code == 302 || code == 303 || code == 307 || code == 308) &&
        !location.isEmpty()) {
      if (++redirects_ > policy_.maxRedirects) {
        fail(QStringLiteral("too many redirects"));
        return false;
      }
      const QUrl next = url_.resolved(QUrl::fromEncoded(location));
      request(next);
      return false;
    }
    chunked_ = response_.header("transfer-encoding").toLower().contains("chunked");
    if (!chunked_) {
      const QByteArray length = response_.header("content-length");
      if (!length.isEmpty()) {
        bool ok = false;
        contentLength_ = length.toLongLong(&ok);
        if (!ok || contentLength_ < 0) {
          fail(QStringLiteral("malformed response"));
          return false;
        }
      }
    }
    if (code == 204 || code == 304) {
      succeed();
      return false;
    }
    return true;
  }

  // Moves what arrived into the body. False when the exchange ended.
  bool takeBody() {
    if (!chunked_) {
      response_.body += buffer_;
      buffer_.clear();
      if (contentLength_ >= 0 && response_.body.size() >= contentLength_) {
        response_.body.truncate(contentLength_);
        if (!checkCap()) return false;
        succeed();
        return false;
      }
      return checkCap();
    }
    while (!chunksDone_) {
      const qsizetype lineEnd = buffer_.indexOf("\r\n");
      if (lineEnd < 0) {
        if (buffer_.size() > 1024) {
          fail(QStringLiteral("malformed response"));
          return false;
        }
        return true;
      }
      QByteArray sizeText = buffer_.left(lineEnd);
      const qsizetype semicolon = sizeText.indexOf(';');
      if (semicolon >= 0) sizeText.truncate(semicolon);
      bool ok = false;
      const qint64 size = sizeText.trimmed().toLongLong(&ok, 16);
      if (!ok || size < 0) {
        fail(QStringLiteral("malformed response"));
        return false;
      }
      if (size == 0) {
        chunksDone_ = true;
        break;
      }
      if (response_.body.size() + size > policy_.maxBodyBytes && !policy_.truncateBody) {
        fail(QStringLiteral("response too large"));
        return false;
      }
      if (buffer_.size() < lineEnd + 2 + size + 2) return true;  // wait for the rest
      response_.body += buffer_.mid(lineEnd + 2, size);
      buffer_.remove(0, lineEnd + 2 + size + 2);
      if (!checkCap()) return false;
    }
    succeed();
    return false;
  }

  bool checkCap() {
    if (response_.body.size() <= policy_.maxBodyBytes) return true;
    if (!policy_.truncateBody) {
      fail(QStringLiteral("response too large"));
      return false;
    }
    response_.body.truncate(policy_.maxBodyBytes);
    response_.truncated = true;
    succeed();
    return false;
  }

  void onClosed() {
    if (finished_ || !socket_) return;
    onData();
    if (finished_) return;
    if (!headersDone_) return fail(QStringLiteral("connection closed"));
    if (chunked_ || contentLength_ >= 0) return fail(QStringLiteral("connection closed early"));
    succeed();
  }

  void succeed() { finish(); }

  void fail(const QString& why) {
    if (finished_) return;
    response_.status = 0;
    response_.headers.clear();
    response_.body.clear();
    response_.error = why;
    finish();
  }

  void finish() {
    if (finished_) return;
    finished_ = true;
    deadline_.stop();
    dropSocket();
    promise_.addResult(response_);
    promise_.finish();
    deleteLater();
  }

  void dropSocket() {
    if (!socket_) return;
    QTcpSocket* socket = socket_;
    socket_ = nullptr;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
  }

  QList<QPair<QByteArray, QByteArray>> headers_;
  HttpFetchPolicy policy_;
  QPromise<HttpResponse> promise_;
  QTimer deadline_;
  QUrl url_;
  QList<QHostAddress> candidates_;
  QTcpSocket* socket_ = nullptr;
  QByteArray buffer_;
  HttpResponse response_;
  qint64 contentLength_ = -1;
  int redirects_ = 0;
  int generation_ = 0;
  bool sent_ = false;
  bool headersDone_ = false;
  bool chunked_ = false;
  bool chunksDone_ = false;
  bool finished_ = false;
};

}  // namespace

QByteArray HttpResponse::header(const QByteArray& lowerName) const {
  for (const auto& [name, value] : headers)
    if (name == lowerName) return value;
  return {};
}

QFuture<QList<QHostAddress>> GuardedHttpClient::systemResolve(const QString& host) {
  return QtConcurrent::run([host] { return QHostInfo::fromName(host).addresses(); });
}

QFuture<HttpResponse> GuardedHttpClient::get(const QUrl& url,
                                             const QList<QPair<QByteArray, QByteArray>>& headers,
                                             const HttpFetchPolicy& policy) {
  auto* exchange = new _HttpExchange(headers, policy);
  QFuture<HttpResponse> future = exchange->future();
  exchange->start(url);
  return future;
}

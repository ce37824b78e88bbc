/*
 * Performs guarded HTTP GETs over raw sockets, checking every address before connecting and
 * parsing the answer itself. GuardedHttpClient::get creates a self-deleting _HttpExchange. The
 * exchange checks the URL and resolves the name through the policy, or skips the lookup for an
 * address literal. It keeps only the allowed addresses and tries them in turn over TCP or TLS
 * without a proxy. The answer's bytes gather in one buffer and are parsed into status and headers;
 * a redirect restarts the same steps on the new URL. The body is read as chunked, as
 * length-delimited or up to the close, within the policy's size cap. Success, error and timeout
 * all end through finish, which settles the future once.
 */
#include "core/links/guarded_http_client.h"

#include <QHostInfo>
#include <QNetworkProxy>
#include <QPointer>
#include <QPromise>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <QtConcurrent>

#include <algorithm>
#include <memory>
#include <optional>

#include "core/links/url_guard.h"

namespace {

// Caps the status line with the headers and, separately, all trailers together.
constexpr qint64 kMaxHeaderBytes = 64 * 1024;
// The longest partial chunk-size line waited on before the body counts as malformed.
constexpr qint64 kMaxChunkLine = 4096;
// Both the socket's read buffer size and the most taken from it per read.
constexpr qint64 kSocketBuffer = 256 * 1024;

// One GET with its redirects. Lives on the calling thread and deletes itself when done.
class _HttpExchange : public QObject {
 public:
  // Missing policy hooks fall back to the system resolver and UrlGuard's checks, so later code
  // never tests them for null.
  _HttpExchange(QList<QPair<QByteArray, QByteArray>> headers, HttpFetchPolicy policy)
      : headers_(std::move(headers)), policy_(std::move(policy)) {
    if (!policy_.resolve) policy_.resolve = &GuardedHttpClient::systemResolve;
    if (!policy_.addressAllowed) policy_.addressAllowed = &UrlGuard::isReachableForOutsideContent;
    if (!policy_.urlAllowed) policy_.urlAllowed = &UrlGuard::isAllowedTarget;
    // Started at construction, so future() can be handed out before the request begins.
    promise_.start();
    deadline_.setSingleShot(true);
    // The deadline covers the whole exchange, redirects included: start arms it once, and request
    // does not restart it.
    connect(&deadline_, &QTimer::timeout, this, [this] { fail(QStringLiteral("timed out")); });
  }

  QFuture<HttpResponse> future() { return promise_.future(); }

  void start(const QUrl& url) {
    deadline_.start(policy_.timeoutMs);
    request(url);
  }

 private:
  void request(const QUrl& url) {
    // Each request, the first or a redirect, starts clean: the old socket is dropped and all parse
    // state reset, while redirects_ and the deadline carry over.
    dropSocket();
    url_ = url;
    buffer_.clear();
    response_ = HttpResponse{};
    response_.url = url;
    headersDone_ = false;
    chunked_ = false;
    chunkState_ = ChunkState::size;
    chunkLeft_ = 0;
    trailerBytes_ = 0;
    contentLength_ = -1;
    // The check runs again for every redirect target, so a redirect cannot reach an address the
    // first URL could not.
    if (!url.isValid() || !policy_.urlAllowed(url)) return fail(QStringLiteral("address refused"));
    const QString host = url.host();
    // An address literal is connected to as it is, never looked up.
    if (const auto numeric = UrlGuard::numericHost(host)) return connectTo({*numeric});
    const QString name = url.host(QUrl::EncodeUnicode);
    // A name that is not a plain lookup name is refused rather than passed to the resolver.
    if (!UrlGuard::isLookupName(name)) return fail(QStringLiteral("address refused"));
    QPointer<_HttpExchange> self(this);
    // A lookup answer is used only while the exchange still exists and no later lookup has
    // started.
    const int generation = ++generation_;
    policy_.resolve(name).then(this, [self, generation](const QList<QHostAddress>& addresses) {
      if (self && self->generation_ == generation) self->connectTo(addresses);
    });
  }

  void connectTo(const QList<QHostAddress>& resolved) {
    if (finished_) return;
    candidates_.clear();
    // Every resolved address is checked; when none passes, an empty lookup reads as host not found
    // and a non-empty one as refused.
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
    // Candidates are tried in the resolver's order, each removed as it is tried.
    const QHostAddress address = candidates_.takeFirst();
    const bool tls = url_.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    const quint16 port = quint16(url_.port(tls ? 443 : 80));
    QTcpSocket* socket = tls ? new QSslSocket(this) : new QTcpSocket(this);
    socket_ = socket;
    // No proxy, so the connection goes to the checked address itself.
    socket->setProxy(QNetworkProxy::NoProxy);
    socket->setReadBufferSize(kSocketBuffer);
    connect(socket, &QTcpSocket::readyRead, this, [this] { onData(); });
    connect(socket, &QTcpSocket::disconnected, this, [this] { onClosed(); });
    connect(socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
      // A close by the server counts as the end of the answer, not as an error.
      if (e == QAbstractSocket::RemoteHostClosedError) return onClosed();
      // Before the request went out, an error moves on to the next address; once it was sent, or
      // with no address left, the error ends the exchange.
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
      // Plain HTTP sends as soon as TCP connects; TLS waits for the encrypted signal of the
      // handshake.
      connect(socket, &QTcpSocket::connected, this, [this] { sendRequest(); });
      socket->connectToHost(address, port);
    }
  }

  void sendRequest() {
    sent_ = true;
    // The target is the path and query only; an empty path becomes "/".
    QByteArray target = url_.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority |
                                       QUrl::RemoveFragment);
    if (!target.startsWith('/')) target.prepend('/');
    QByteArray host = url_.host(QUrl::EncodeUnicode).toLatin1();
    // An IPv6 literal is bracketed, and a non-default port is appended: http on port 8080 adds
    // ":8080", while port 80 adds nothing.
    if (host.contains(':')) host = '[' + host + ']';
    const bool tls = url_.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    if (url_.port() != -1 && url_.port() != (tls ? 443 : 80))
      host += ':' + QByteArray::number(url_.port());
    QByteArray out = "GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
    for (const auto& [name, value] : headers_) out += name + ": " + value + "\r\n";
    // With Connection: close, the server closing the socket can end a body that has neither a
    // length nor chunking.
    out += "Connection: close\r\n\r\n";
    socket_->write(out);
  }

  void onData() {
    if (finished_ || !socket_) return;
    // The loop stops as soon as the exchange ends, because finishing drops the socket.
    while (socket_ && socket_->bytesAvailable() > 0 && !finished_) {
      buffer_ += socket_->read(kSocketBuffer);
      if (!headersDone_) {
        if (!parseHeaders()) return;
        // Headers still incomplete: read more before taking any body.
        if (!headersDone_) continue;
      }
      if (!takeBody()) return;
    }
  }

  // A Content-Length value: decimal digits only, within what a 64-bit size holds.
  static std::optional<qint64> decimalLength(const QByteArray& text) {
    // At most 18 digits, so the value stays below 10^18 and the multiplication cannot overflow
    // qint64.
    if (text.isEmpty() || text.size() > 18) return std::nullopt;
    qint64 value = 0;
    for (const char c : text) {
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + (c - '0');
    }
    return value;
  }

  // Reads the status line and headers once they are complete. False when the exchange ended.
  bool parseHeaders() {
    for (;;) {
      // The search starts again after each interim answer; bytes after the blank line stay in the
      // buffer as the start of the body.
      const qsizetype end = buffer_.indexOf("\r\n\r\n");
      if (end < 0) {
        // This cap applies only while no blank line has arrived.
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
      // The status line must start with HTTP/1. and carry a code from 100 to 999: "HTTP/1.1 200
      // OK" gives 200.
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
        // Names are trimmed and lower-cased so header() can match them exactly; lines without a
        // name before ':' are skipped, and duplicates are all kept.
        response_.headers.append({line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed()});
      }
      headersDone_ = true;
      break;
    }
    const int code = response_.status;
    const QByteArray location = response_.header("location");
    // A redirect status without a Location header is treated as a normal answer, and its body is
    // read.
    if ((code == 301 || code == 302 || code == 303 || code == 307 || code == 308) &&
        !location.isEmpty()) {
      if (++redirects_ > policy_.maxRedirects) {
        fail(QStringLiteral("too many redirects"));
        return false;
      }
      // A relative Location is resolved against the current URL; request then checks it like a
      // first address and drops this socket.
      const QUrl next = url_.resolved(QUrl::fromEncoded(location));
      request(next);
      // false ends the handling of this response; the new request carries on.
      return false;
    }
    // No content coding is asked for, so chunked is the only transfer coding that can be read.
    const QByteArray coding = response_.header("transfer-encoding").trimmed().toLower();
    if (!coding.isEmpty() && coding != "chunked") {
      fail(QStringLiteral("malformed response"));
      return false;
    }
    // Transfer-Encoding wins: Content-Length is read only for a body that is not chunked.
    chunked_ = !coding.isEmpty();
    if (!chunked_) {
      const QByteArray length = response_.header("content-length");
      if (!length.isEmpty()) {
        const std::optional<qint64> declared = decimalLength(length);
        if (!declared) {
          fail(QStringLiteral("malformed response"));
          return false;
        }
        contentLength_ = *declared;
        // A declared length over the cap fails at once unless the body may be cut; in that case
        // checkCap cuts the body as it arrives.
        if (contentLength_ > policy_.maxBodyBytes && !policy_.truncateBody) {
          fail(QStringLiteral("response too large"));
          return false;
        }
      }
    }
    // These two statuses have no body, so the exchange ends at the headers.
    if (code == 204 || code == 304) {
      succeed();
      return false;
    }
    return true;
  }

  // Moves what arrived into the body. False when the exchange ended.
  bool takeBody() {
    if (chunked_) return takeChunks();
    response_.body += buffer_;
    buffer_.clear();
    // Bytes past the declared length are dropped: with Content-Length 10 and 14 bytes received,
    // the first 10 are kept.
    if (contentLength_ >= 0 && response_.body.size() >= contentLength_) {
      response_.body.truncate(contentLength_);
      if (!checkCap()) return false;
      succeed();
      return false;
    }
    // Without a declared length, the body runs until the close and is checked against the cap on
    // each read.
    return checkCap();
  }

  // A chunk-size line: hexadecimal digits (no sign, no "0x"), then optional blanks and chunk
  // extensions after ";". None when it is anything else; -1 when the size is beyond the body cap
  // (read no further, so nothing below can overflow).
  std::optional<qint64> chunkSize(const QByteArray& line) const {
    qsizetype i = 0;
    qint64 value = 0;
    bool tooLarge = false;
    for (; i < line.size(); ++i) {
      const char c = line[i];
      int digit;
      if (c >= '0' && c <= '9') digit = c - '0';
      else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      else break;
      // Once value exceeds maxBodyBytes / 16, one more digit would take it past the cap, so
      // further digits are still read but no longer added.
      if (value > (policy_.maxBodyBytes >> 4)) tooLarge = true;
      if (!tooLarge) value = value * 16 + digit;
    }
    if (i == 0) return std::nullopt;  // no digit at all
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    // After the digits, anything but blanks must begin a ';' extension, which is ignored:
    // "1a;name=x" gives 26.
    if (i < line.size() && line[i] != ';') return std::nullopt;
    if (tooLarge || value > policy_.maxBodyBytes) return -1;
    return value;
  }

  // The chunked body, step by step as bytes arrive: size line, data, CRLF, ... the zero chunk,
  // trailers, the empty line. A malformed body is refused, never used in part. False when the
  // exchange ended.
  bool takeChunks() {
    for (;;) {
      switch (chunkState_) {
        case ChunkState::size: {
          const qsizetype lineEnd = buffer_.indexOf("\r\n");
          // No full line yet: keep waiting, unless the partial line is already longer than
          // kMaxChunkLine.
          if (lineEnd < 0) return buffer_.size() <= kMaxChunkLine || malformed();
          const std::optional<qint64> size = chunkSize(buffer_.left(lineEnd));
          if (!size) return malformed();
          if (*size < 0) {
            // One chunk larger than the whole body may be is refused, even where a long body
            // could be cut: no real page is sent that way.
            fail(QStringLiteral("response too large"));
            return false;
          }
          buffer_.remove(0, lineEnd + 2);
          if (*size == 0) {
            chunkState_ = ChunkState::trailers;
            break;
          }
          // A chunk larger than the room left fails unless the body may be cut; the data state
          // then keeps what fits.
          if (*size > policy_.maxBodyBytes - response_.body.size() && !policy_.truncateBody) {
            fail(QStringLiteral("response too large"));
            return false;
          }
          chunkLeft_ = *size;
          chunkState_ = ChunkState::data;
          break;
        }
        case ChunkState::data: {
          const qint64 room = policy_.maxBodyBytes - response_.body.size();
          // Takes the part of the chunk that is buffered, never past the cap: with 100 bytes of
          // room, 300 left in the chunk and 500 buffered, 100 are taken.
          const qint64 take = std::min({chunkLeft_, qint64(buffer_.size()), room});
          response_.body += buffer_.left(take);
          buffer_.remove(0, take);
          chunkLeft_ -= take;
          if (chunkLeft_ > 0 && take == room) {
            // Only a body that may be cut gets here: keep what fits.
            response_.truncated = true;
            succeed();
            return false;
          }
          if (chunkLeft_ > 0) return true;  // wait for the rest of the chunk
          chunkState_ = ChunkState::dataEnd;
          break;
        }
        case ChunkState::dataEnd:
          if (buffer_.size() < 2) return true;
          // The data of each chunk must be followed by exactly CRLF.
          if (!buffer_.startsWith("\r\n")) return malformed();
          buffer_.remove(0, 2);
          chunkState_ = ChunkState::size;
          break;
        case ChunkState::trailers: {
          const qsizetype lineEnd = buffer_.indexOf("\r\n");
          if (lineEnd < 0) return buffer_.size() <= kMaxHeaderBytes || malformed();
          // Trailer lines are counted and skipped, never stored; the empty line after them ends
          // the body.
          trailerBytes_ += lineEnd + 2;
          if (trailerBytes_ > kMaxHeaderBytes) return malformed();
          buffer_.remove(0, lineEnd + 2);
          if (lineEnd == 0) {
            succeed();
            return false;
          }
          break;
        }
      }
    }
  }

  bool malformed() {
    fail(QStringLiteral("malformed response"));
    return false;
  }

  bool checkCap() {
    // A body within the cap keeps reading.
    if (response_.body.size() <= policy_.maxBodyBytes) return true;
    if (!policy_.truncateBody) {
      fail(QStringLiteral("response too large"));
      return false;
    }
    // A body that may be cut is cut to the cap and ends as a success marked truncated.
    response_.body.truncate(policy_.maxBodyBytes);
    response_.truncated = true;
    succeed();
    return false;
  }

  void onClosed() {
    if (finished_ || !socket_) return;
    // Bytes still buffered on the socket are read before the close is judged.
    onData();
    if (finished_) return;
    if (!headersDone_) return fail(QStringLiteral("connection closed"));
    // A close is a normal end only for a body read up to the close; a chunked or length-declared
    // body still incomplete fails.
    if (chunked_ || contentLength_ >= 0) return fail(QStringLiteral("connection closed early"));
    succeed();
  }

  void succeed() { finish(); }

  void fail(const QString& why) {
    if (finished_) return;
    // A failure never carries a partial answer: status 0, no headers, no body, only the reason.
    response_.status = 0;
    response_.headers.clear();
    response_.body.clear();
    response_.error = why;
    finish();
  }

  void finish() {
    // finished_ makes the end happen once, whichever of the timer, the socket or the parser gets
    // there first.
    if (finished_) return;
    finished_ = true;
    deadline_.stop();
    dropSocket();
    promise_.addResult(response_);
    promise_.finish();
    // The exchange deletes itself through the event loop after the promise is settled; the future
    // stays usable.
    deleteLater();
  }

  void dropSocket() {
    if (!socket_) return;
    QTcpSocket* socket = socket_;
    socket_ = nullptr;
    // Signals to this exchange are cut before the abort, so the abort cannot call back into
    // onClosed or the error handler.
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
  // A child of the exchange; only dropSocket clears it.
  QTcpSocket* socket_ = nullptr;
  QByteArray buffer_;
  HttpResponse response_;
  qint64 contentLength_ = -1;
  int redirects_ = 0;
  int generation_ = 0;
  // Whether the request went out on the current socket; until it has, errors try the next address.
  bool sent_ = false;
  bool headersDone_ = false;
  bool chunked_ = false;
  // Where takeChunks is in the chunked body; it resumes from there when more bytes arrive.
  enum class ChunkState { size, data, dataEnd, trailers } chunkState_ = ChunkState::size;
  qint64 chunkLeft_ = 0;
  qsizetype trailerBytes_ = 0;
  bool finished_ = false;
};

}  // namespace

// Exact match on a lower-cased name, returning the first value; empty when the header is absent.
QByteArray HttpResponse::header(const QByteArray& lowerName) const {
  for (const auto& [name, value] : headers)
    if (name == lowerName) return value;
  return {};
}

QFuture<QList<QHostAddress>> GuardedHttpClient::systemResolve(const QString& host) {
  // QHostInfo answers an address literal with a reverse lookup over the network: literals and
  // anything else that is no plain name never reach it.
  if (!UrlGuard::isLookupName(host)) return QtFuture::makeReadyFuture(QList<QHostAddress>());
  // The blocking lookup runs on the thread pool; the exchange picks up the answer on its own
  // thread through then(this, ...).
  return QtConcurrent::run([host] { return QHostInfo::fromName(host).addresses(); });
}

QFuture<HttpResponse> GuardedHttpClient::get(const QUrl& url,
                                             const QList<QPair<QByteArray, QByteArray>>& headers,
                                             const HttpFetchPolicy& policy) {
  // The exchange owns itself from here and deletes itself after finishing, so only the future is
  // kept.
  auto* exchange = new _HttpExchange(headers, policy);
  // Taken before start, because start can already finish the exchange, for example on a refused
  // address, and schedule its deletion.
  QFuture<HttpResponse> future = exchange->future();
  exchange->start(url);
  return future;
}

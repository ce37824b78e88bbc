/*
 * Waits on a loopback port for the browser's sign-in redirect and resolves a future with the
 * authorization code. The future resolves with none on timeout, cancel, destruction or an error
 * answer. Each connection's request head is gathered in heads_ until its blank line; handle() then
 * checks the request line, path, method and state before answering with a page and closing.
 * finish() acts only on its first call: it stops the timer, closes the server and sets the result.
 * A wrong state is answered, but the wait goes on.
 */
#include "core/google/google_callback_listener.h"

#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>

#include "core/base/crypto.h"

namespace {

QByteArray page(const QString& heading, const QString& line) {
  // Both texts are HTML-escaped before going into the page, so neither the texts nor an error
  // value can add markup.
  const QByteArray h = heading.toHtmlEscaped().toUtf8();
  const QByteArray l = line.toHtmlEscaped().toUtf8();
  return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Tavio</title>"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
         "<style>html,body{height:100%;margin:0}"
         "body{font-family:sans-serif;background:#f5f5f5;color:#202124;display:flex;align-items:center;"
         "justify-content:center;text-align:center}"
         "h1{font-size:28px;font-weight:600;margin:0 0 12px}p{font-size:16px;margin:0;color:#5f6368}</style>"
         "</head><body><main><h1>" +
         h + "</h1><p>" + l + "</p></main></body></html>\n";
}

// Reason phrases for the statuses reply() is called with; any other status gets the generic
// phrase.
QByteArray reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 431: return "Request Header Fields Too Large";
    default: return "Error";
  }
}

}  // namespace

GoogleCallbackListener::GoogleCallbackListener(QString expectedState, GoogleCallbackPageTexts texts, int timeoutMs,
                                               QObject* parent)
    : QObject(parent),
      expectedState_(std::move(expectedState)),
      texts_(std::move(texts)),
      promise_(std::make_shared<QPromise<std::optional<QString>>>()) {
  // Started at once, so callers can hold the future before listen() is called.
  promise_->start();
  future_ = promise_->future();
  giveUp_.setSingleShot(true);
  giveUp_.setInterval(timeoutMs);
  // The timeout ends the wait with none.
  connect(&giveUp_, &QTimer::timeout, this, [this] { finish(std::nullopt); });
  connect(&server_, &QTcpServer::newConnection, this, &GoogleCallbackListener::onConnection);
}

// A future still pending at destruction resolves with none, so nobody waiting on it is left
// hanging.
GoogleCallbackListener::~GoogleCallbackListener() { finish(std::nullopt); }

bool GoogleCallbackListener::listen(quint16 port) {
  // Bound to loopback only, and the timeout starts only once listening succeeded; port 0 lets the
  // system pick a free port.
  if (!server_.listen(QHostAddress::LocalHost, port)) return false;
  giveUp_.start();
  return true;
}

void GoogleCallbackListener::cancel() { finish(std::nullopt); }

QByteArray GoogleCallbackListener::successPage(const GoogleCallbackPageTexts& texts) {
  return page(texts.successHeading, texts.successLine);
}

QByteArray GoogleCallbackListener::failurePage(const GoogleCallbackPageTexts& texts, const QString& error) {
  QString line = texts.failureLine;
  // The error value from the query is cut to 64 characters before being escaped into the page.
  if (!error.isEmpty()) line += QStringLiteral(" (") + error.left(64) + QLatin1Char(')');
  return page(texts.failureHeading, line);
}

void GoogleCallbackListener::finish(std::optional<QString> code) {
  // The timeout, cancel, a callback and the destructor can all reach here; only the first sets the
  // result.
  if (finished_) return;
  finished_ = true;
  giveUp_.stop();
  // Closing stops new connections, while sockets already accepted keep going until they are
  // answered.
  server_.close();
  promise_->addResult(std::move(code));
  promise_->finish();
}

void GoogleCallbackListener::onConnection() {
  while (QTcpSocket* socket = server_.nextPendingConnection()) {
    // The socket lives on by itself until its answer is out, also when the listener is gone.
    socket->setParent(nullptr);
    heads_.insert(socket, {});
    // A connection still open after kConnectionIdleMs is aborted; the timer is the socket's child,
    // so it goes away with the socket.
    auto* idle = new QTimer(socket);
    idle->setSingleShot(true);
    connect(idle, &QTimer::timeout, socket, [socket] { socket->abort(); });
    idle->start(kConnectionIdleMs);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] { heads_.remove(socket); });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
  }
}

void GoogleCallbackListener::onReadable(QTcpSocket* socket) {
  auto it = heads_.find(socket);
  if (it == heads_.end()) {
    socket->readAll();  // already answered
    return;
  }
  // Never more than the cap is held, whatever the client sends.
  it->append(socket->read(kMaxHeadBytes + 1 - it->size()));
  // Searched again over the whole buffer on each read, so a terminator split across two reads is
  // still found.
  const qsizetype end = it->indexOf("\r\n\r\n");
  if (end < 0) {
    if (it->size() > kMaxHeadBytes) {
      // Removed from heads_ before replying, so any later data on this socket is just drained.
      heads_.erase(it);
      reply(socket, 431, "text/plain; charset=utf-8", "Request header too large");
    }
    return;
  }
  const QByteArray head = it->left(end);
  heads_.erase(it);
  handle(socket, head);
}

void GoogleCallbackListener::handle(QTcpSocket* socket, const QByteArray& head) {
  // Without a CRLF, indexOf gives -1 and left() returns the whole head, so a head of only the
  // request line still parses.
  const QByteArray requestLine = head.left(head.indexOf("\r\n"));
  const QList<QByteArray> parts = requestLine.split(' ');
  if (parts.size() != 3 || !parts[2].startsWith("HTTP/1.")) {
    reply(socket, 400, "text/plain; charset=utf-8", "Bad request");
    return;
  }
  // Strict parsing plus the leading '/' check reject malformed and absolute-form targets.
  const QUrl target(QString::fromLatin1(parts[1]), QUrl::StrictMode);
  if (!target.isValid() || !parts[1].startsWith('/')) {
    reply(socket, 400, "text/plain; charset=utf-8", "Bad request");
    return;
  }
  // The path is checked before the method, so a POST to another path gets 404, not 405.
  if (target.path() != QLatin1String("/callback")) {
    reply(socket, 404, "text/plain; charset=utf-8", "Not found");
    return;
  }
  if (parts[0] != "GET") {
    reply(socket, 405, "text/plain; charset=utf-8", "Method not allowed");
    return;
  }
  const QUrlQuery query(target.query(QUrl::FullyEncoded));
  const QString state = query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
  // The states are compared in constant time, and an empty state never matches.
  if (state.isEmpty() ||
      !Crypto::constantTimeEquals(state.toUtf8(), expectedState_.toUtf8())) {
    // Not our sign-in's answer (a stale tab, another page): the wait goes on.
    reply(socket, 400, "text/html; charset=utf-8", page(texts_.invalidHeading, texts_.failureLine));
    return;
  }
  const QString code = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
  // With no code (for example, access denied), the failure page shows Google's error value and the
  // wait ends with none.
  if (code.isEmpty()) {
    const QString error = query.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded);
    reply(socket, 200, "text/html; charset=utf-8", failurePage(texts_, error));
    finish(std::nullopt);
    return;
  }
  reply(socket, 200, "text/html; charset=utf-8", successPage(texts_));
  finish(code);
}

void GoogleCallbackListener::reply(QTcpSocket* socket, int status, const QByteArray& contentType,
                                   const QByteArray& body) {
  // Content-Length plus Connection: close tell the browser where the answer ends;
  // disconnectFromHost closes only after pending data is written.
  QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason(status) + "\r\n";
  out += "Content-Type: " + contentType + "\r\n";
  out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
  out += "Cache-Control: no-store\r\n";
  out += "Pragma: no-cache\r\n";
  out += "Referrer-Policy: no-referrer\r\n";
  out += "X-Content-Type-Options: nosniff\r\n";
  // The page may load nothing and run no script; only its inline style is allowed.
  out += "Content-Security-Policy: default-src 'none'; style-src 'unsafe-inline'\r\n";
  out += "Connection: close\r\n\r\n";
  out += body;
  socket->write(out);
  socket->disconnectFromHost();
}

#include "support/loopback_http_server.h"

#include <QTcpSocket>

LoopbackHttpServer::LoopbackHttpServer() {
  connect(&server_, &QTcpServer::newConnection, this, [this] { onConnection(); });
}

// Port 0 lets the system choose a free port.
bool LoopbackHttpServer::listen() { return server_.listen(QHostAddress::LocalHost, 0); }

QString LoopbackHttpServer::url(const QString& host, const QString& path) const {
  return QStringLiteral("http://%1:%2%3").arg(host).arg(port()).arg(path);
}

// Routing the same path again replaces the earlier handler.
void LoopbackHttpServer::route(const QByteArray& path, Handler handler) {
  routes_[path] = std::move(handler);
}

// Every request to this path gets a copy of the same reply.
void LoopbackHttpServer::route(const QByteArray& path, Reply reply) {
  routes_[path] = [reply](const Request&) { return reply; };
}

// Compares the path without its query, so "/cb?code=1" counts for "/cb".
int LoopbackHttpServer::count(const QByteArray& path) const {
  int n = 0;
  for (const Request& r : requests_)
    if (r.target.split('?').value(0) == path) ++n;
  return n;
}

void LoopbackHttpServer::onConnection() {
  // One newConnection signal can cover several pending sockets, so all are drained.
  while (QTcpSocket* socket = server_.nextPendingConnection()) {
    socket->setParent(this);
    // Shared with the lambda so that a head arriving over several readyRead calls accumulates.
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
      *buffer += socket->readAll();
      const qsizetype end = buffer->indexOf("\r\n\r\n");
      if (end < 0) return;
      const QList<QByteArray> lines = buffer->left(end).split('\n');
      // Only the head is parsed; bytes after the blank line are dropped with the buffer.
      buffer->clear();
      Request request;
      // "GET /cb?code=1 HTTP/1.1" gives method "GET" and target "/cb?code=1".
      const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
      request.method = first.value(0);
      request.target = first.value(1);
      for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        // A repeated header keeps its last value here, while headerNames records every occurrence.
        request.headers[name] = line.mid(colon + 1).trimmed();
        request.headerNames.append(name);
      }
      // Logged before the handler runs, so hung and raw replies are counted too.
      requests_.append(request);
      const QByteArray path = request.target.split('?').value(0);
      Reply reply;
      if (routes_.contains(path)) {
        reply = routes_[path](request);
      } else {
        reply.status = 404;
        reply.body = "not found";
      }
      // The socket stays open with no answer.
      if (reply.hang) return;
      if (!reply.raw.isEmpty()) {
        socket->write(reply.raw);
        socket->disconnectFromHost();
        return;
      }
      // The reason phrase is always "X".
      QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " X\r\n";
      for (const auto& [name, value] : reply.headers) out += name + ": " + value + "\r\n";
      if (reply.chunked) {
        out += "Transfer-Encoding: chunked\r\n\r\n";
        // A 10-byte body with chunkSize 4 gives chunks of hex sizes 4, 4 and 2, then the "0"
        // terminator.
        for (qsizetype at = 0; at < reply.body.size(); at += reply.chunkSize) {
          const QByteArray part = reply.body.mid(at, reply.chunkSize);
          out += QByteArray::number(part.size(), 16) + "\r\n" + part + "\r\n";
        }
        out += "0\r\n\r\n";
      } else {
        // Without Content-Length the client can only find the body's end when the connection
        // closes.
        if (!reply.noLength) out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
        out += "\r\n" + reply.body;
      }
      socket->write(out);
      socket->disconnectFromHost();
    });
  }
}

/*
 * Serves a loopback HTTP endpoint on a port the OS picks. Each connection's request is parsed once
 * its headers and Content-Length body have arrived, then recorded in requests_ and answered with
 * status_ before the socket closes. dsn embeds the live port, so it only means something after the
 * constructor's listen call.
 */
#include "support/crash_report_server.h"

#include <QTcpSocket>

namespace {
constexpr qsizetype kMaxRequestBytes = 1024 * 1024;
}

CrashReportServer::CrashReportServer(QObject* parent) : QTcpServer(parent) {
  listen(QHostAddress::LocalHost, 0);
  connect(this, &QTcpServer::newConnection, this, [this] {
    while (QTcpSocket* s = nextPendingConnection()) serve(s);
  });
}

QString CrashReportServer::dsn(const QString& key, const QString& project) const {
  return QStringLiteral("http://%1@127.0.0.1:%2/%3").arg(key).arg(serverPort()).arg(project);
}

void CrashReportServer::serve(QTcpSocket* socket) {
  // Each connection gets its own buffer, shared with the readyRead lambda so partial reads
  // accumulate across signals.
  auto buffer = std::make_shared<QByteArray>();
  connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
  connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
    buffer->append(socket->readAll());
    if (buffer->size() > kMaxRequestBytes) {
      socket->abort();
      return;
    }
    const qsizetype end = buffer->indexOf("\r\n\r\n");
    if (end < 0) return;
    Request r;
    const QList<QByteArray> lines = buffer->left(end).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    r.method = first.value(0);
    r.path = first.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const qsizetype colon = lines[i].indexOf(':');
      if (colon > 0) r.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    const qsizetype length = r.headers.value("content-length").toLongLong();
    // Example: headers ending at index 100 with Content-Length 20 need at least 124 bytes; a
    // missing length header reads as 0.
    if (buffer->size() < end + 4 + length) return;
    r.body = buffer->mid(end + 4, length);
    requests_.push_back(r);
    socket->write("HTTP/1.1 " + QByteArray::number(status_) + " X\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    socket->disconnectFromHost();
  });
}

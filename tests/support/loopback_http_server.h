#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QTcpServer>

#include <functional>

// A tiny HTTP/1.1 server on 127.0.0.1 for tests: each path answers from a handler, every
// request is recorded, and a reply can hang to exercise time limits. One request per connection.
class LoopbackHttpServer : public QObject {
 public:
  struct Request {
    QByteArray method;
    QByteArray target;                   // path and query as sent
    QMap<QByteArray, QByteArray> headers;  // names lower-cased
    QList<QByteArray> headerNames;         // in the order sent, lower-cased
  };
  struct Reply {
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    bool chunked = false;  // send the body as chunks of `chunkSize`
    int chunkSize = 1000;
    bool hang = false;     // never answer
    bool noLength = false; // no Content-Length: the body ends when the connection closes
    QByteArray raw{};      // when set: the whole response, status line included, sent as it is
  };
  using Handler = std::function<Reply(const Request&)>;

  LoopbackHttpServer();

  bool listen();
  quint16 port() const { return server_.serverPort(); }
  // "http://<host>:<port><path>" for a host name that the test's resolver maps to 127.0.0.1.
  QString url(const QString& host, const QString& path) const;

  // The handler for requests whose path (before "?") is `path`; unknown paths answer 404.
  void route(const QByteArray& path, Handler handler);
  void route(const QByteArray& path, Reply reply);

  const QList<Request>& requests() const { return requests_; }
  int count(const QByteArray& path) const;

 private:
  void onConnection();

  QTcpServer server_;
  QMap<QByteArray, Handler> routes_;
  QList<Request> requests_;
};

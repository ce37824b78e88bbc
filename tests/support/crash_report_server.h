#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QTcpServer>

// A loopback stand-in for the crash-report service: accepts HTTP POSTs, keeps what it received
// and answers with a chosen status.
class CrashReportServer : public QTcpServer {
  Q_OBJECT
 public:
  struct Request {
    QByteArray method;
    QByteArray path;
    QMap<QByteArray, QByteArray> headers;  // names lower-cased
    QByteArray body;
  };

  explicit CrashReportServer(QObject* parent = nullptr);

  // "http://<key>@127.0.0.1:<port>/<project>"
  QString dsn(const QString& key = QStringLiteral("testkey"), const QString& project = QStringLiteral("7")) const;

  void setStatus(int status) { status_ = status; }
  const QList<Request>& requests() const { return requests_; }

 private:
  void serve(QTcpSocket* socket);

  int status_ = 200;
  QList<Request> requests_;
};

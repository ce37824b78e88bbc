#include "support/app_server/app_server.h"

#include <QAbstractHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>

namespace {

QString randomHexKey() {
  QByteArray bytes(32, Qt::Uninitialized);
  QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), 8);
  return QString::fromLatin1(bytes.toHex());
}

bool sameSecret(const QByteArray& a, const QByteArray& b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (qsizetype i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace

class AppServer::HttpServer : public QAbstractHttpServer {
 public:
  explicit HttpServer(AppServer* owner) : owner_(owner) {}

 protected:
  bool handleRequest(const QHttpServerRequest& httpRequest, QTcpSocket* socket) override {
    Request request;
    switch (httpRequest.method()) {
      case QHttpServerRequest::Method::Get: request.method = "GET"; break;
      case QHttpServerRequest::Method::Post: request.method = "POST"; break;
      case QHttpServerRequest::Method::Put: request.method = "PUT"; break;
      case QHttpServerRequest::Method::Delete: request.method = "DELETE"; break;
      default: request.method = "OTHER"; break;
    }
    request.path = httpRequest.url().path();
    for (const auto& [name, value] : httpRequest.headers()) request.headers.insert(name.toLower(), value);
    request.body = httpRequest.body();
    const QJsonDocument doc = QJsonDocument::fromJson(request.body);
    if (doc.isObject()) request.json = doc.object();

    const Reply reply = owner_->answer(request);
    owner_->requests_.append(request);

    auto responder = std::make_shared<QHttpServerResponder>(makeResponder(httpRequest, socket));
    auto send = [responder, reply] {
      responder->write(reply.body, reply.contentType.constData(),
                       static_cast<QHttpServerResponder::StatusCode>(reply.status));
    };
    if (owner_->delayMs_ <= 0) {
      send();
    } else {
      QPointer<QTcpSocket> alive(socket);
      QTimer::singleShot(owner_->delayMs_, this, [alive, send, responder]() mutable {
        if (alive && alive->state() == QAbstractSocket::ConnectedState) {
          send();
        } else {
          // The client gave up and its socket is gone: the answer has nowhere to go.
          new std::shared_ptr<QHttpServerResponder>(std::move(responder));
        }
      });
    }
    return true;
  }

  void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override {
    makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
  }

 private:
  AppServer* owner_;
};

AppServer::Reply AppServer::Reply::json(int status, const QJsonObject& object) {
  Reply r;
  r.status = status;
  r.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
  return r;
}

AppServer::Reply AppServer::Reply::error(int status, const QString& message) {
  return json(status, QJsonObject{{QStringLiteral("error"), message}});
}

AppServer::AppServer(QObject* parent) : QObject(parent), http_(std::make_unique<HttpServer>(this)), apiKey_(randomHexKey()) {
  QObject::connect(http_.get(), &QAbstractHttpServer::newWebSocketConnection, this, &AppServer::onWebSocket);
}

AppServer::~AppServer() = default;

bool AppServer::listen(const QHostAddress& address, quint16 port) {
  port_ = http_->listen(address, port);
  address_ = address;
  return port_ != 0;
}

QString AppServer::baseUrl() const {
  const QString host = address_.protocol() == QAbstractSocket::IPv6Protocol
                           ? QStringLiteral("[%1]").arg(address_.toString())
                           : address_.toString();
  return QStringLiteral("http://%1:%2").arg(host).arg(port_);
}

std::optional<AppServer::Account> AppServer::checkToken(const QString& token) const {
  if (!tokenCheck_ || token.isEmpty()) return std::nullopt;
  return tokenCheck_(token);
}

void AppServer::post(const QString& path, Caller caller, Handler handler) {
  routes_.insert(QStringLiteral("POST ") + path, Route{"POST", caller, std::move(handler)});
}

void AppServer::get(const QString& path, Handler handler) {
  routes_.insert(QStringLiteral("GET ") + path, Route{"GET", Caller::open, std::move(handler)});
}

void AppServer::webSocket(const QString& path, SocketHandler handler) { sockets_.insert(path, std::move(handler)); }

int AppServer::count(const QString& path) const {
  int n = 0;
  for (const Request& r : requests_) n += r.path == path ? 1 : 0;
  return n;
}

AppServer::Reply AppServer::answer(Request& request) const {
  const auto it = routes_.constFind(QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path);
  if (it == routes_.constEnd()) return Reply::error(404, QStringLiteral("Not found"));
  const Route& route = it.value();
  if (route.method == "POST" && route.caller != Caller::open) {
    if (!sameSecret(request.headers.value("x-api-key"), apiKey_.toUtf8())) {
      return Reply::error(403, QStringLiteral("Invalid API key"));
    }
  }
  if (route.caller == Caller::idToken) {
    const QJsonValue token = request.json.value(QStringLiteral("googleIdToken"));
    request.account = token.isString() ? checkToken(token.toString()) : std::nullopt;
    if (!request.account) return Reply::error(401, QStringLiteral("Invalid Google ID token"));
  }
  return route.handler(request);
}

void AppServer::onWebSocket() {
  while (http_->hasPendingWebSocketConnections()) {
    std::unique_ptr<QWebSocket> socket = http_->nextPendingWebSocketConnection();
    if (!socket) continue;
    const QString path = socket->requestUrl().path();
    const auto it = sockets_.constFind(path);
    if (it == sockets_.constEnd()) {
      socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("Not found"));
      socket.release()->deleteLater();
      continue;
    }
    it.value()(std::move(socket));
  }
}

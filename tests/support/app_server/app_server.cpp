#include "support/app_server/app_server.h"

#include "core/google/id_token_verifier.h"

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
    // A WebSocket upgrade is taken by the server itself once this says yes (and writes nothing).
    if (httpRequest.value("upgrade").compare("websocket", Qt::CaseInsensitive) == 0) {
      return owner_->sockets_.contains(httpRequest.url().path());
    }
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

    auto responder = std::make_shared<QHttpServerResponder>(makeResponder(httpRequest, socket));
    QPointer<QTcpSocket> alive(socket);
    QPointer<HttpServer> self(this);
    owner_->answer(request, [self, alive, responder](const Request& seen, const Reply& reply) {
      if (!self) return;
      self->owner_->requests_.append(seen);
      auto send = [alive, responder, reply] {
        if (alive && alive->state() == QAbstractSocket::ConnectedState) {
          responder->write(reply.body, reply.contentType.constData(),
                           static_cast<QHttpServerResponder::StatusCode>(reply.status));
        } else {
          // The client gave up and its socket is gone: the answer has nowhere to go.
          new std::shared_ptr<QHttpServerResponder>(responder);
        }
      };
      if (self->owner_->delayMs_ <= 0) {
        send();
      } else {
        QTimer::singleShot(self->owner_->delayMs_, self, send);
      }
    });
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

QFuture<std::optional<AppServer::Account>> AppServer::checkToken(const QString& token) const {
  if (token.isEmpty()) return QtFuture::makeReadyFuture(std::optional<Account>());
  return IdTokenVerifier::forThisApp()
      .verify(token)
      .then([](const IdTokenClaims& claims) { return std::optional<Account>(Account{claims.subject, claims.email}); })
      .onFailed([] { return std::optional<Account>(); });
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

void AppServer::answer(const Request& request, std::function<void(const Request&, const Reply&)> done) {
  const auto it = routes_.constFind(QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path);
  if (it == routes_.constEnd()) return done(request, Reply::error(404, QStringLiteral("Not found")));
  const Route route = it.value();
  if (route.method == "POST" && route.caller != Caller::open) {
    if (!sameSecret(request.headers.value("x-api-key"), apiKey_.toUtf8())) {
      return done(request, Reply::error(403, QStringLiteral("Invalid API key")));
    }
  }
  if (route.caller != Caller::idToken) return done(request, route.handler(request));
  const QJsonValue token = request.json.value(QStringLiteral("googleIdToken"));
  QFuture<std::optional<Account>> checked = checkToken(token.isString() ? token.toString() : QString());
  QPointer<AppServer> self(this);
  checked.then(this, [self, request, route, done](QFuture<std::optional<Account>> f) {
    if (!self) return;
    Request withAccount = request;
    try {
      withAccount.account = f.result();
    } catch (...) {
      withAccount.account.reset();
    }
    if (!withAccount.account) return done(withAccount, Reply::error(401, QStringLiteral("Invalid Google ID token")));
    done(withAccount, route.handler(withAccount));
  });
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

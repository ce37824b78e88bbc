#pragma once

#include <QByteArray>
#include <QFuture>
#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QWebSocket;
class QAbstractHttpServer;

// The stand-in for the app's own server: one HTTP server on a loopback port (0 lets the system
// choose) that serves plain HTTP routes and WebSocket upgrades on the same port.
//
// Routes are added by the files that need them (device registry, signaling, bug report,
// update manifest, ...): `post(path, caller, handler)` and `get(path, handler)`. Every POST
// must carry the API key in "X-API-Key" (403 otherwise). A POST whose caller is `idToken`
// must also carry a Google ID token in the body's "googleIdToken", which the token check turns
// into the caller's account (401 when it refuses); the handler sees that account in
// `Request::account` and answers only from what belongs to it. The API key names the app, not
// the user: every copy of the app holds it.
//
// Knobs for tests: a delay before every HTTP answer, and a record of every request.
class AppServer : public QObject {
  Q_OBJECT
 public:
  struct Account {
    QString sub;    // the Google account id
    QString email;
  };

  enum class Caller {
    idToken,     // API key and a valid "googleIdToken"
    apiKeyOnly,  // API key only (requests that carry no user proof)
    open,        // nothing (callers that prove themselves in the body, like a mesh node)
  };

  struct Request {
    QByteArray method;
    QString path;
    QMap<QByteArray, QByteArray> headers;  // names lower-cased
    QByteArray body;
    QJsonObject json;                      // the body when it is a JSON object
    std::optional<Account> account;        // set for `idToken` routes
  };

  struct Reply {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    static Reply json(int status, const QJsonObject& object);
    static Reply error(int status, const QString& message);  // {"error": message}
  };
  using Handler = std::function<Reply(const Request&)>;
  // Gets every WebSocket opened on `path`; the handler owns it from then on.
  using SocketHandler = std::function<void(std::unique_ptr<QWebSocket> socket)>;

  explicit AppServer(QObject* parent = nullptr);
  ~AppServer() override;

  // Listens on `address` (127.0.0.1 by default) and `port` (0: any free one).
  bool listen(const QHostAddress& address = QHostAddress::LocalHost, quint16 port = 0);
  quint16 port() const { return port_; }
  QHostAddress address() const { return address_; }
  // "http://<address>:<port>", the app's ApiConfig base address in tests.
  QString baseUrl() const;

  // The key every POST must carry; a fresh random one unless set.
  const QString& apiKey() const { return apiKey_; }
  void setApiKey(const QString& key) { apiKey_ = key; }

  // The account of a valid Google ID token, or nothing. The check is the app's own ID-token
  // verifier with the Google keys and client id of GoogleConfig (the Google stand-in's in tests,
  // set by GoogleStandIn::installAsGoogle or the TAVIO_GOOGLE_* variables): there is no other.
  QFuture<std::optional<Account>> checkToken(const QString& token) const;

  void post(const QString& path, Caller caller, Handler handler);
  void get(const QString& path, Handler handler);
  void webSocket(const QString& path, SocketHandler handler);

  // Every HTTP answer waits this long first (0: none).
  void setDelayMs(int ms) { delayMs_ = ms; }

  const QList<Request>& requests() const { return requests_; }
  int count(const QString& path) const;

 private:
  class HttpServer;
  struct Route {
    QByteArray method;
    Caller caller = Caller::apiKeyOnly;
    Handler handler;
  };

  // Calls `done` with the answer, at once or once the caller's token was checked.
  void answer(const Request& request, std::function<void(const Request&, const Reply&)> done);
  void onWebSocket();

  std::unique_ptr<HttpServer> http_;
  QHostAddress address_;
  quint16 port_ = 0;
  QString apiKey_;
  QMap<QString, Route> routes_;  // key: method + " " + path
  QMap<QString, SocketHandler> sockets_;
  int delayMs_ = 0;
  QList<Request> requests_;
};

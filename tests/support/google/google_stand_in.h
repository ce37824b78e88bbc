#pragma once

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QUrlQuery>
#include <functional>
#include <memory>

// Google's OAuth, user-info and ID-token key endpoints as a loopback server for tests, answering
// as Google's documentation says they answer: the authorization endpoint (a 302 back to the
// loopback redirect with a single-use code bound to the PKCE challenge, or error=access_denied),
// the token endpoint (authorization_code and refresh_token grants, Google's error bodies), user
// info, and the key set at "/oauth2/v3/certs". ID tokens are real RS256 JWTs signed with a key
// made when the server starts. Runs on 127.0.0.1 with a port of the system's choice.
//
//   GoogleStandIn google;
//   ASSERT_TRUE(google.listen());
//   google.installAsGoogle();              // GoogleConfig points here, with its client id
//   google.failNext(1, 503);               // the next call answers 503
//
// Every request is logged (after its answer was chosen). Use it on the thread that runs the
// event loop.
class GoogleStandIn : public QAbstractHttpServer {
  Q_OBJECT
 public:
  struct Account {
    QString id = QStringLiteral("104729000000000000001");
    QString email = QStringLiteral("user@example.com");
    QString name = QStringLiteral("Test User");
  };

  struct Request {
    QByteArray method;  // "GET", "POST", ...
    QString path;       // decoded path
    QUrlQuery query;
    QMap<QByteArray, QByteArray> headers;  // names lower-cased
    QByteArray body;
    int status = 0;  // the status answered (0: dropped)

    // A field of a form-encoded body.
    QString formValue(const QString& name) const;
  };

  struct Reply {
    Reply() = default;
    Reply(int status_, QByteArray body_, QByteArray contentType_ = "application/json; charset=UTF-8")
        : status(status_), body(std::move(body_)), contentType(std::move(contentType_)) {}

    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json; charset=UTF-8";
    QList<QPair<QByteArray, QByteArray>> headers;
  };
  // Answers one request; `path` is the decoded path.
  using Handler = std::function<Reply(const Request&)>;

  static constexpr const char* kAuthPath = "/o/oauth2/v2/auth";
  static constexpr const char* kTokenPath = "/token";
  static constexpr const char* kUserInfoPath = "/oauth2/v2/userinfo";
  static constexpr const char* kJwksPath = "/oauth2/v3/certs";

  explicit GoogleStandIn(QObject* parent = nullptr);
  ~GoogleStandIn() override;

  bool listen();
  quint16 port() const { return port_; }
  // "http://127.0.0.1:<port><path>".
  QUrl url(const QString& path) const;
  // Points GoogleConfig's addresses, client id and secret at this server.
  void installAsGoogle() const;

  QString clientId() const { return clientId_; }
  void setClientId(const QString& id) { clientId_ = id; }
  QString clientSecret() const { return clientSecret_; }
  void setClientSecret(const QString& secret) { clientSecret_ = secret; }
  // The account that consents at the authorization endpoint.
  Account account() const { return account_; }
  void setAccount(const Account& account) { account_ = account; }

  // --- Tokens as a consent would give them (for tests that start signed in) ---
  QString issueRefreshToken();
  QString issueAccessToken(int lifetimeSeconds = 3600);
  // An ID token of the current account for this client, signed with the current key; `claims`
  // replace or add claims (e.g. {"exp": 0}, {"aud": "other"}).
  QString mintIdToken(const QJsonObject& claims = {}) const;
  // A token signed by a key that is not in the key set (a forger's).
  QString mintForgedIdToken() const;
  // The key set as served.
  QByteArray jwks() const;
  // A new signing key; the key set then holds the old and the new one.
  void rotateSigningKey();

  // --- Test controls ---
  // The next `count` requests (to paths starting with `pathPrefix`, any when empty) answer
  // `status` with `body` (Google's generic error body for that status when empty).
  void failNext(int count, int status, const QByteArray& body = {}, const QString& pathPrefix = {});
  // The next `count` requests (as above) get the start of an answer and then a closed connection.
  void dropNext(int count, const QString& pathPrefix = {});
  // The next `count` requests (as above) are carried out, but their answer is lost on the way.
  void dropAnswerNext(int count, const QString& pathPrefix = {});
  // Every answer waits this long (0: none).
  void setDelayMs(int ms) { delayMs_ = ms; }
  // Access tokens handed out so far stop working.
  void expireAccessTokens();
  // Refresh tokens handed out so far stop working (invalid_grant).
  void revokeRefreshTokens();
  // The authorization endpoint answers error=access_denied while true.
  void setDenyConsent(bool deny) { denyConsent_ = deny; }
  // "expires_in" of token answers (3600 by default); negative leaves it out.
  void setExpiresIn(int seconds) { expiresIn_ = seconds; }
  // Whether code exchanges return a refresh token (true) and token answers an ID token (true).
  void setIssueRefreshTokens(bool on) { issueRefreshTokens_ = on; }
  void setIssueIdTokens(bool on) { issueIdTokens_ = on; }

  // --- Log ---
  QList<Request> requests() const { return log_; }
  int count(const QString& path) const;
  void clearLog() { log_.clear(); }

  // The account an access token stands for; nullptr when it is unknown or expired.
  const Account* accountForAccessToken(const QString& token) const;
  // The access token of an "Authorization: Bearer" header, checked; nullptr when it is not valid.
  const Account* bearerAccount(const Request& request) const;

  // More endpoints: requests whose path starts with `prefix` go to `handler`.
  void route(const QString& prefix, Handler handler);

  // Google's API error body: {"error": {"code", "message", "errors": [{reason}], "status"}}.
  static QByteArray apiError(int code, const QString& reason, const QString& message);

 protected:
  bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
  void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

 private:
  struct Key;
  struct Code {
    QString challenge;
    QString redirectUri;
    QString clientId;
    Account account;
    qint64 expiresAtMs = 0;
  };
  struct Control {
    int remaining = 0;
    int status = 0;  // 0: drop
    bool afterDispatch = false;  // carried out, then dropped
    QByteArray body;
    QString prefix;
  };

  Reply dispatch(const Request& request);
  Reply authorize(const Request& request);
  Reply token(const Request& request);
  Reply userInfo(const Request& request);
  QJsonObject tokenAnswer(const Account& account);
  void answer(QTcpSocket* socket, const Reply& reply);
  void drop(QTcpSocket* socket);

  quint16 port_ = 0;
  QString clientId_ = QStringLiteral("123456789012-standinclient0000000000000000.apps.googleusercontent.com");
  QString clientSecret_ = QStringLiteral("GOCSPX-standin-secret-for-tests-only");
  Account account_;
  QList<std::shared_ptr<Key>> keys_;  // the last one signs
  QHash<QString, Code> codes_;
  QHash<QString, QPair<Account, qint64>> accessTokens_;  // token -> account, expiry (ms)
  QHash<QString, Account> refreshTokens_;
  QList<Control> controls_;
  QList<QPair<QString, Handler>> routes_;
  QList<Request> log_;
  int delayMs_ = 0;
  bool denyConsent_ = false;
  int expiresIn_ = 3600;
  bool issueRefreshTokens_ = true;
  bool issueIdTokens_ = true;
};

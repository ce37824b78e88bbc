/*
 * Imitates Google's OAuth, userinfo, JWKS and API endpoints on a loopback HTTP server for tests.
 * handleRequest() turns each request into a Request and applies the first matching failure
 * control. Otherwise dispatch() sends the request to authorize(), token(), userInfo(), the JWKS
 * answer or a handler registered with route(). Each request is logged with its status and answered
 * at once or after delayMs_. Codes and tokens map to the account they were issued for. ID tokens
 * are signed with the newest of keys_, while jwks() publishes all of them. installAsGoogle()
 * writes this server's URLs into GoogleConfig, so it needs the port that listen() set.
 */
#include "support/google/google_stand_in.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QHttpServerRequest>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <stdexcept>

#include "core/google/google_config.h"

namespace {

// Base64url without padding, the encoding used by JWTs and by PKCE challenges.
QByteArray b64url(const QByteArray& bytes) {
  return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// Draws `bytes` random bytes from the system generator and encodes them; 48 bytes give 64
// characters.
QString randomText(int bytes) {
  QByteArray raw(bytes, Qt::Uninitialized);
  for (char& c : raw) c = char(QRandomGenerator::system()->bounded(256));
  return QString::fromLatin1(b64url(raw));
}

qint64 nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

QByteArray jsonBytes(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

QByteArray oauthError(const QString& error, const QString& description) {
  return jsonBytes({{QStringLiteral("error"), error}, {QStringLiteral("error_description"), description}});
}

// Methods outside this list are named "OTHER".
QByteArray methodName(QHttpServerRequest::Method m) {
  switch (m) {
    case QHttpServerRequest::Method::Get: return "GET";
    case QHttpServerRequest::Method::Put: return "PUT";
    case QHttpServerRequest::Method::Delete: return "DELETE";
    case QHttpServerRequest::Method::Post: return "POST";
    case QHttpServerRequest::Method::Head: return "HEAD";
    case QHttpServerRequest::Method::Options: return "OPTIONS";
    case QHttpServerRequest::Method::Patch: return "PATCH";
    default: return "OTHER";
  }
}

// Statuses outside this list get "Status" as the phrase in the status line.
QByteArray reasonPhrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

// The default body for failNext(): rateLimitExceeded for 429, backendError for 500 and above, and
// badRequest for anything else.
QByteArray genericError(int status) {
  const char* reason = status == 429 ? "rateLimitExceeded" : status >= 500 ? "backendError" : "badRequest";
  return GoogleStandIn::apiError(status, QString::fromLatin1(reason), QString::fromLatin1(reasonPhrase(status)));
}

QByteArray htmlPage(const QString& text) {
  return "<!DOCTYPE html><html><head><title>Error</title></head><body><p>" + text.toHtmlEscaped().toUtf8() +
         "</p></body></html>";
}

// A loopback redirect of a desktop client: http on localhost or a loopback IP, any port.
bool isLoopbackRedirect(const QUrl& u) {
  // The port must be given explicitly, so a loopback URL without one is refused. An IPv6 host is
  // compared without its brackets.
  if (!u.isValid() || u.scheme() != QLatin1String("http") || u.port() <= 0) return false;
  const QString host = u.host();
  return host == QLatin1String("localhost") || host == QLatin1String("127.0.0.1") || host == QLatin1String("::1");
}

}  // namespace

// --- Keys ---

struct GoogleStandIn::Key {
  // Each Key is a fresh 2048-bit RSA pair with a random kid. It owns pkey and frees it on
  // destruction, so it cannot be copied, and a failed key generation throws.
  QString kid;
  EVP_PKEY* pkey = nullptr;

  Key() {
    pkey = EVP_RSA_gen(2048);
    if (!pkey) throw std::runtime_error("stand-in: RSA key generation failed");
    kid = randomText(12);
  }
  ~Key() { EVP_PKEY_free(pkey); }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;

  // The first DigestSign call, with a null buffer, reports the largest signature length. The
  // second writes the signature and sets the real length. Any failure returns an empty signature,
  // which leaves the JWT's last part empty.
  QByteArray sign(const QByteArray& data) const {
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    size_t len = 0;
    QByteArray sig;
    if (EVP_DigestSignInit(md, nullptr, EVP_sha256(), nullptr, pkey) == 1 &&
        EVP_DigestSign(md, nullptr, &len, reinterpret_cast<const unsigned char*>(data.constData()), data.size()) == 1) {
      sig.resize(qsizetype(len));
      if (EVP_DigestSign(md, reinterpret_cast<unsigned char*>(sig.data()), &len,
                         reinterpret_cast<const unsigned char*>(data.constData()), data.size()) != 1) {
        sig.clear();
      } else {
        sig.resize(qsizetype(len));
      }
    }
    EVP_MD_CTX_free(md);
    return sig;
  }

  // Reads an RSA parameter such as n or e as unsigned big-endian bytes; it is empty when the key
  // lacks it.
  QByteArray param(const char* name) const {
    BIGNUM* bn = nullptr;
    if (EVP_PKEY_get_bn_param(pkey, name, &bn) != 1) return {};
    QByteArray out(BN_num_bytes(bn), Qt::Uninitialized);
    BN_bn2bin(bn, reinterpret_cast<unsigned char*>(out.data()));
    BN_free(bn);
    return out;
  }

  // The public half in JWK form, with a kid that matches the header of the JWTs this key signs.
  QJsonObject jwk() const {
    return {{QStringLiteral("kty"), QStringLiteral("RSA")},
            {QStringLiteral("alg"), QStringLiteral("RS256")},
            {QStringLiteral("use"), QStringLiteral("sig")},
            {QStringLiteral("kid"), kid},
            {QStringLiteral("n"), QString::fromLatin1(b64url(param(OSSL_PKEY_PARAM_RSA_N)))},
            {QStringLiteral("e"), QString::fromLatin1(b64url(param(OSSL_PKEY_PARAM_RSA_E)))}};
  }

  // Compact JWS: base64url(header).base64url(payload), then the RS256 signature over those two
  // parts.
  QString jwt(const QJsonObject& payload) const {
    const QJsonObject header{{QStringLiteral("alg"), QStringLiteral("RS256")},
                             {QStringLiteral("kid"), kid},
                             {QStringLiteral("typ"), QStringLiteral("JWT")}};
    const QByteArray input = b64url(jsonBytes(header)) + '.' + b64url(jsonBytes(payload));
    return QString::fromLatin1(input + '.' + b64url(sign(input)));
  }
};

// --- Set-up ---

QString GoogleStandIn::Request::formValue(const QString& name) const {
  // The body is parsed as a form, with '+' turned into a space first, so a literal plus must
  // arrive as %2B.
  return QUrlQuery(QString::fromUtf8(QByteArray(body).replace('+', ' '))).queryItemValue(name, QUrl::FullyDecoded);
}

GoogleStandIn::GoogleStandIn(QObject* parent) : QAbstractHttpServer(parent) {
  // One key exists from construction on, so mintIdToken() and jwks() always have a key to use.
  keys_.push_back(std::make_shared<Key>());
}

GoogleStandIn::~GoogleStandIn() = default;

bool GoogleStandIn::listen() {
  // Port 0 lets the system pick a free port. The bound port is kept, and 0 means listening failed.
  port_ = QAbstractHttpServer::listen(QHostAddress::LocalHost, 0);
  return port_ != 0;
}

QUrl GoogleStandIn::url(const QString& path) const {
  return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path));
}

void GoogleStandIn::installAsGoogle() const {
  GoogleConfig::setAuthorizationEndpoint(url(QString::fromLatin1(kAuthPath)));
  GoogleConfig::setTokenEndpoint(url(QString::fromLatin1(kTokenPath)));
  GoogleConfig::setUserInfoEndpoint(url(QString::fromLatin1(kUserInfoPath)));
  GoogleConfig::setJwksEndpoint(url(QString::fromLatin1(kJwksPath)));
  GoogleConfig::setApiRoot(url(QStringLiteral("/")));
  GoogleConfig::setClientId(clientId_);
  GoogleConfig::setClientSecret(clientSecret_);
}

// Maps the code to Google's status text: 400 INVALID_ARGUMENT, 401 UNAUTHENTICATED, 403
// PERMISSION_DENIED, 404 NOT_FOUND, 409 ALREADY_EXISTS, 429 RESOURCE_EXHAUSTED, 500 and above
// UNAVAILABLE, and UNKNOWN otherwise.
QByteArray GoogleStandIn::apiError(int code, const QString& reason, const QString& message) {
  QString status = QStringLiteral("UNKNOWN");
  if (code == 400) status = QStringLiteral("INVALID_ARGUMENT");
  if (code == 401) status = QStringLiteral("UNAUTHENTICATED");
  if (code == 403) status = QStringLiteral("PERMISSION_DENIED");
  if (code == 404) status = QStringLiteral("NOT_FOUND");
  if (code == 409) status = QStringLiteral("ALREADY_EXISTS");
  if (code == 429) status = QStringLiteral("RESOURCE_EXHAUSTED");
  if (code >= 500) status = QStringLiteral("UNAVAILABLE");
  const QJsonObject detail{{QStringLiteral("domain"), QStringLiteral("global")},
                           {QStringLiteral("reason"), reason},
                           {QStringLiteral("message"), message}};
  return jsonBytes({{QStringLiteral("error"), QJsonObject{{QStringLiteral("code"), code},
                                                          {QStringLiteral("message"), message},
                                                          {QStringLiteral("errors"), QJsonArray{detail}},
                                                          {QStringLiteral("status"), status}}}});
}

// --- Tokens ---

QString GoogleStandIn::issueRefreshToken() {
  // The token is bound to the account that is current when it is issued.
  const QString token = QStringLiteral("1//") + randomText(48);
  refreshTokens_.insert(token, account_);
  return token;
}

QString GoogleStandIn::issueAccessToken(int lifetimeSeconds) {
  const QString token = QStringLiteral("ya29.") + randomText(48);
  // Stores the expiry as now plus the lifetime in milliseconds; accountForAccessToken() refuses
  // the token from that moment on.
  accessTokens_.insert(token, {account_, nowMs() + qint64(lifetimeSeconds) * 1000});
  return token;
}

// Default claims come first, and `claims` then overrides or adds to them. Signing uses the newest
// key, so after rotateSigningKey() new tokens carry the new kid.
QString GoogleStandIn::mintIdToken(const QJsonObject& claims) const {
  const qint64 now = nowMs() / 1000;
  QJsonObject payload{{QStringLiteral("iss"), QStringLiteral("https://accounts.google.com")},
                      {QStringLiteral("azp"), clientId_},
                      {QStringLiteral("aud"), clientId_},
                      {QStringLiteral("sub"), account_.id},
                      {QStringLiteral("email"), account_.email},
                      {QStringLiteral("email_verified"), true},
                      {QStringLiteral("name"), account_.name},
                      {QStringLiteral("iat"), now},
                      {QStringLiteral("exp"), now + 3600}};
  for (auto it = claims.begin(); it != claims.end(); ++it) payload.insert(it.key(), it.value());
  return keys_.last()->jwt(payload);
}

// Signed by a throwaway key that jwks() never publishes, yet labelled with the current kid. A
// verifier that checks the signature against the published key has to refuse this token.
QString GoogleStandIn::mintForgedIdToken() const {
  Key forger;
  forger.kid = keys_.last()->kid;  // claims to be the real key
  const qint64 now = nowMs() / 1000;
  return forger.jwt({{QStringLiteral("iss"), QStringLiteral("https://accounts.google.com")},
                     {QStringLiteral("aud"), clientId_},
                     {QStringLiteral("sub"), account_.id},
                     {QStringLiteral("email"), account_.email},
                     {QStringLiteral("iat"), now},
                     {QStringLiteral("exp"), now + 3600}});
}

QByteArray GoogleStandIn::jwks() const {
  QJsonArray keys;
  for (const auto& k : keys_) keys.append(k->jwk());
  return jsonBytes({{QStringLiteral("keys"), keys}});
}

// Old keys stay published in jwks(); only tokens minted from now on use the new key.
void GoogleStandIn::rotateSigningKey() { keys_.push_back(std::make_shared<Key>()); }

const GoogleStandIn::Account* GoogleStandIn::accountForAccessToken(const QString& token) const {
  const auto it = accessTokens_.constFind(token);
  // A token whose expiry is at or before now yields null. expireAccessTokens() sets every expiry
  // to 0, which makes every stored token fail.
  if (it == accessTokens_.constEnd() || it->second <= nowMs()) return nullptr;
  return &it->first;
}

const GoogleStandIn::Account* GoogleStandIn::bearerAccount(const Request& request) const {
  const QByteArray auth = request.headers.value("authorization");
  // Header names were lowercased in handleRequest(), so any spelling of Authorization matches. The
  // scheme must be exactly "Bearer " followed by the token.
  if (!auth.startsWith("Bearer ")) return nullptr;
  return accountForAccessToken(QString::fromLatin1(auth.mid(7)));
}

// --- Controls and log ---

void GoogleStandIn::failNext(int count, int status, const QByteArray& body, const QString& pathPrefix) {
  // Queues a control that applies to the next `count` requests under `pathPrefix` (an empty prefix
  // means any path). A status of 0 is reserved for the two drop forms.
  controls_.push_back({count, status, false, body.isEmpty() ? genericError(status) : body, pathPrefix});
}

// Drops the request before dispatch, so no handler runs and no state changes.
void GoogleStandIn::dropNext(int count, const QString& pathPrefix) { controls_.push_back({count, 0, false, {}, pathPrefix}); }

void GoogleStandIn::dropAnswerNext(int count, const QString& pathPrefix) {
  // Dispatches the request first, so its effects such as an inserted event or a used code take
  // place, and then drops the answer.
  controls_.push_back({count, 0, true, {}, pathPrefix});
}

void GoogleStandIn::expireAccessTokens() {
  // The tokens stay known but count as expired.
  for (auto it = accessTokens_.begin(); it != accessTokens_.end(); ++it) it->second = 0;
}

void GoogleStandIn::revokeRefreshTokens() { refreshTokens_.clear(); }

int GoogleStandIn::count(const QString& path) const {
  int n = 0;
  // Counts requests whose decoded path matches exactly; the query is not part of the path.
  for (const Request& r : log_) n += r.path == path ? 1 : 0;
  return n;
}

// Routes are tried in the order they were added, after the fixed OAuth paths, and the first prefix
// that matches wins.
void GoogleStandIn::route(const QString& prefix, Handler handler) { routes_.push_back({prefix, std::move(handler)}); }

// --- Serving ---

bool GoogleStandIn::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
  Request r;
  r.method = methodName(request.method());
  r.path = request.url().path(QUrl::FullyDecoded);
  r.query = request.query();
  for (const auto& [name, value] : request.headers()) r.headers.insert(name.toLower(), value);
  r.body = request.body();

  std::optional<Control> control;
  // Only the first control that has uses left and a matching prefix applies, and it uses up one of
  // its uses. Controls are consulted in the order they were queued, and exhausted ones are removed
  // afterwards.
  for (Control& c : controls_) {
    if (c.remaining > 0 && (c.prefix.isEmpty() || r.path.startsWith(c.prefix))) {
      --c.remaining;
      control = c;
      break;
    }
  }
  controls_.removeIf([](const Control& c) { return c.remaining <= 0; });

  Reply reply;
  bool dropIt = false;
  if (control && control->status == 0) {
    dropIt = true;
    if (control->afterDispatch) dispatch(r);
  } else if (control) {
    reply.status = control->status;
    reply.body = control->body;
  } else {
    reply = dispatch(r);
  }
  // Dropped requests are logged with status 0.
  r.status = dropIt ? 0 : reply.status;
  log_.push_back(r);

  // A delayed send may run after the socket is gone; the guard turns that send into a no-op. The
  // reply is captured by value.
  QPointer<QTcpSocket> guard(socket);
  auto send = [this, guard, reply, dropIt] {
    if (!guard) return;
    if (dropIt) {
      drop(guard);
    } else {
      answer(guard, reply);
    }
  };
  if (delayMs_ > 0) {
    QTimer::singleShot(delayMs_, this, send);
  } else {
    send();
  }
  return true;
}

void GoogleStandIn::missingHandler(const QHttpServerRequest&, QTcpSocket* socket) {
  // Answers 404 with the same JSON error body that dispatch() uses.
  answer(socket, {404, apiError(404, QStringLiteral("notFound"), QStringLiteral("Not Found"))});
}

void GoogleStandIn::answer(QTcpSocket* socket, const Reply& reply) {
  // A 204 gets no Content-Type and no body and sends Content-Length 0. Every answer closes the
  // connection afterwards.
  QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
  if (reply.status != 204) head += "Content-Type: " + reply.contentType + "\r\n";
  for (const auto& [name, value] : reply.headers) head += name + ": " + value + "\r\n";
  head += "Content-Length: " + QByteArray::number(reply.status == 204 ? 0 : reply.body.size()) + "\r\n";
  head += "Connection: close\r\n\r\n";
  socket->write(head);
  if (reply.status != 204) socket->write(reply.body);
  socket->disconnectFromHost();
}

void GoogleStandIn::drop(QTcpSocket* socket) {
  // The start of an answer, then nothing: the client cannot take it for a complete one.
  socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 4096\r\n\r\n{\"");
  socket->flush();
  // The flush pushes the partial bytes out, and the abort then closes the socket at once with no
  // orderly shutdown.
  socket->abort();
}

GoogleStandIn::Reply GoogleStandIn::dispatch(const Request& r) {
  // The fixed OAuth and JWKS endpoints match by exact path before any prefix route is tried.
  if (r.path == QLatin1String(kAuthPath)) return authorize(r);
  if (r.path == QLatin1String(kTokenPath)) return token(r);
  if (r.path == QLatin1String(kUserInfoPath)) return userInfo(r);
  if (r.path == QLatin1String(kJwksPath)) {
    Reply reply{200, jwks()};
    reply.headers.push_back({"Cache-Control", "public, max-age=21600, must-revalidate, no-transform"});
    return reply;
  }
  for (const auto& [prefix, handler] : routes_) {
    if (r.path.startsWith(prefix)) return handler(r);
  }
  return {404, apiError(404, QStringLiteral("notFound"), QStringLiteral("Not Found"))};
}

// Checks run in order: GET, the client id, a loopback redirect, response_type code, a scope that
// includes openid, and an S256 challenge of 43–128 unreserved characters. Failures are HTML pages
// rather than redirects back to the client.
GoogleStandIn::Reply GoogleStandIn::authorize(const Request& r) {
  auto page = [](int status, const QString& text) { return Reply{status, htmlPage(text), "text/html; charset=utf-8"}; };
  const QUrlQuery& q = r.query;
  auto value = [&q](const char* name) { return q.queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded); };
  if (r.method != "GET") return page(405, QStringLiteral("Error 405"));
  if (value("client_id") != clientId_) return page(401, QStringLiteral("Error 401: invalid_client"));
  const QUrl redirect(value("redirect_uri"));
  if (!isLoopbackRedirect(redirect)) return page(400, QStringLiteral("Error 400: redirect_uri_mismatch"));
  if (value("response_type") != QLatin1String("code")) return page(400, QStringLiteral("Error 400: invalid_request"));
  const QStringList scopes = value("scope").split(u' ', Qt::SkipEmptyParts);
  if (!scopes.contains(QLatin1String("openid"))) return page(400, QStringLiteral("Error 400: invalid_scope"));
  static const QRegularExpression challengeForm(QStringLiteral("^[A-Za-z0-9._~-]{43,128}$"));
  const QString challenge = value("code_challenge");
  if (value("code_challenge_method") != QLatin1String("S256") || !challengeForm.match(challenge).hasMatch())
    return page(400, QStringLiteral("Error 400: invalid_request"));

  QUrl back = redirect;
  QUrlQuery answer;
  // state is echoed only when the request carried one, even an empty one.
  if (q.hasQueryItem(QStringLiteral("state"))) answer.addQueryItem(QStringLiteral("state"), value("state"));
  if (denyConsent_) {
    answer.addQueryItem(QStringLiteral("error"), QStringLiteral("access_denied"));
  } else {
    // Google's codes hold a "/", so the redirect carries it percent-encoded.
    const QString code = QStringLiteral("4/0A") + randomText(40);
    // The code is bound to the challenge, the redirect, the client and the current account, and
    // stays valid for ten minutes.
    codes_.insert(code, {challenge, redirect.toString(), clientId_, account_, nowMs() + 10 * 60 * 1000});
    answer.addQueryItem(QStringLiteral("code"), QString::fromLatin1(QUrl::toPercentEncoding(code)));
    answer.addQueryItem(QStringLiteral("scope"), QString::fromLatin1(QUrl::toPercentEncoding(value("scope"))));
  }
  // StrictMode makes setQuery take the already-encoded query as it stands.
  back.setQuery(answer.query(QUrl::FullyEncoded), QUrl::StrictMode);
  Reply reply{302, {}, "text/html; charset=UTF-8"};
  reply.headers.push_back({"Location", back.toEncoded()});
  return reply;
}

// Swaps account_ for the duration, so issueAccessToken() and mintIdToken() bind to `account`; the
// saved account is put back afterwards. The lifetime is expiresIn_ when positive and 3600
// otherwise, while expires_in is sent only when expiresIn_ >= 0. With expiresIn_ at 0, the answer
// therefore says 0 while the token lasts an hour.
QJsonObject GoogleStandIn::tokenAnswer(const Account& account) {
  const Account saved = account_;
  account_ = account;
  QJsonObject o{{QStringLiteral("access_token"), issueAccessToken(expiresIn_ > 0 ? expiresIn_ : 3600)},
                {QStringLiteral("scope"), QStringLiteral("openid https://www.googleapis.com/auth/userinfo.email "
                                                         "https://www.googleapis.com/auth/userinfo.profile "
                                                         "https://www.googleapis.com/auth/calendar")},
                {QStringLiteral("token_type"), QStringLiteral("Bearer")}};
  if (expiresIn_ >= 0) o.insert(QStringLiteral("expires_in"), expiresIn_);
  if (issueIdTokens_) o.insert(QStringLiteral("id_token"), mintIdToken());
  account_ = saved;
  return o;
}

GoogleStandIn::Reply GoogleStandIn::token(const Request& r) {
  // The method, the form content type, the client id and the secret are all checked before the
  // grant type is read.
  if (r.method != "POST") return {405, oauthError(QStringLiteral("invalid_request"), QStringLiteral("Bad Request"))};
  if (!r.headers.value("content-type").startsWith("application/x-www-form-urlencoded"))
    return {400, oauthError(QStringLiteral("invalid_request"), QStringLiteral("Bad Request"))};
  if (r.formValue(QStringLiteral("client_id")) != clientId_)
    return {401, oauthError(QStringLiteral("invalid_client"), QStringLiteral("The OAuth client was not found."))};
  if (r.formValue(QStringLiteral("client_secret")) != clientSecret_)
    return {401, oauthError(QStringLiteral("invalid_client"), QStringLiteral("Unauthorized"))};

  const QString grant = r.formValue(QStringLiteral("grant_type"));
  if (grant == QLatin1String("authorization_code")) {
    const QString code = r.formValue(QStringLiteral("code"));
    const auto it = codes_.constFind(code);
    // An unknown or expired code answers invalid_grant, and an expired code is removed here.
    if (it == codes_.constEnd() || it->expiresAtMs <= nowMs()) {
      codes_.remove(code);
      return {400, oauthError(QStringLiteral("invalid_grant"), QStringLiteral("Malformed auth code."))};
    }
    const Code bound = *it;
    codes_.remove(code);  // single use, also when the exchange below fails
    if (r.formValue(QStringLiteral("redirect_uri")) != bound.redirectUri)
      return {400, oauthError(QStringLiteral("redirect_uri_mismatch"), QStringLiteral("Bad Request"))};
    const QString verifier = r.formValue(QStringLiteral("code_verifier"));
    if (verifier.isEmpty())
      return {400, oauthError(QStringLiteral("invalid_grant"), QStringLiteral("Missing code verifier."))};
    // PKCE S256: the unpadded base64url of the verifier's SHA-256 must equal the stored challenge.
    const QByteArray computed = b64url(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256));
    if (QString::fromLatin1(computed) != bound.challenge)
      return {400, oauthError(QStringLiteral("invalid_grant"), QStringLiteral("Invalid code verifier."))};
    QJsonObject o = tokenAnswer(bound.account);
    // A refresh token is issued only when issueRefreshTokens_ is set, and the refresh grant below
    // never returns a new one.
    if (issueRefreshTokens_) {
      const QString refresh = QStringLiteral("1//") + randomText(48);
      refreshTokens_.insert(refresh, bound.account);
      o.insert(QStringLiteral("refresh_token"), refresh);
    }
    return {200, jsonBytes(o)};
  }
  if (grant == QLatin1String("refresh_token")) {
    const auto it = refreshTokens_.constFind(r.formValue(QStringLiteral("refresh_token")));
    if (it == refreshTokens_.constEnd())
      return {400, oauthError(QStringLiteral("invalid_grant"), QStringLiteral("Token has been expired or revoked."))};
    // The new tokens are bound to the account stored with the refresh token, not to the current
    // account_. After revokeRefreshTokens() every refresh attempt fails here.
    return {200, jsonBytes(tokenAnswer(*it))};
  }
  return {400, oauthError(QStringLiteral("unsupported_grant_type"), QStringLiteral("Invalid grant_type: ") + grant)};
}

GoogleStandIn::Reply GoogleStandIn::userInfo(const Request& r) {
  const Account* account = bearerAccount(r);
  if (!account) {
    Reply reply{401, apiError(401, QStringLiteral("authError"),
                              QStringLiteral("Request is missing required authentication credential. Expected OAuth 2 "
                                             "access token, login cookie or other valid authentication credential."))};
    reply.headers.push_back({"WWW-Authenticate", "Bearer realm=\"https://accounts.google.com/\", error=\"invalid_token\""});
    return reply;
  }
  // The name is split at spaces: the first word becomes given_name and the second family_name. A
  // missing word gives an empty string, and any words after the second are left out.
  const QStringList names = account->name.split(u' ');
  return {200, jsonBytes({{QStringLiteral("id"), account->id},
                          {QStringLiteral("email"), account->email},
                          {QStringLiteral("verified_email"), true},
                          {QStringLiteral("name"), account->name},
                          {QStringLiteral("given_name"), names.value(0)},
                          {QStringLiteral("family_name"), names.value(1)},
                          {QStringLiteral("picture"), QStringLiteral("https://lh3.googleusercontent.com/a/default-user")}})};
}

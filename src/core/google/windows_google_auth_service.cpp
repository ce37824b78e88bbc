/*
 * Signs the desktop app in to Google and keeps the session in one process-wide AuthState. signIn
 * makes a PKCE verifier and a random state, opens the consent page in the browser and waits on a
 * loopback GoogleCallbackListener. The code it receives goes to exchangeCodeForTokens, which
 * stores the tokens, reads the identity from the ID token, saves a new refresh token and then
 * fetches user info. signInSilently and getValidIdToken go through refreshAccessToken, which
 * shares one request among callers that arrive while it runs. A generation counter, raised by
 * sign-in and sign-out, makes answers to earlier requests drop out instead of writing into the new
 * session.
 */
#include "core/google/windows_google_auth_service.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDesktopServices>
#include <QJsonObject>
#include <QPointer>
#include <QPromise>
#include <QUrlQuery>
#include <memory>
#include <vector>

#include "core/base/clock.h"
#include "core/base/crypto.h"
#include "core/base/futures.h"
#include "core/google/google_config.h"
#include "core/google/google_http.h"
#include "core/google/id_token_verifier.h"
#include "core/store/boxwell_service.h"

namespace {

// Everything the service knows, held once for the whole process; the token and identity fields are
// what the getters return and what clearAll resets.
struct AuthState {
  std::optional<QString> accessToken;
  std::optional<QString> refreshToken;
  std::optional<QString> idToken;
  std::optional<DateTime> tokenExpiry;
  std::optional<QString> userId;
  std::optional<QString> userEmail;
  std::optional<QString> userName;

  // The flow settings survive sign-out; only resetForTest puts them back.
  WindowsGoogleAuthService::BrowserOpener opener;
  std::function<GoogleCallbackPageTexts()> pageTexts;
  int callbackTimeoutMs = GoogleCallbackListener::kDefaultTimeoutMs;
  // The sign-in that waits for the browser.
  QPointer<GoogleCallbackListener> listener;
  // Callers waiting for the refresh that runs.
  std::vector<std::shared_ptr<QPromise<bool>>> refreshWaiters;
  // Bumped by sign-out and sign-in: answers of requests sent before are dropped.
  int generation = 0;
};

AuthState& state() {
  // A function-local static, so it is built on first use.
  static AuthState s;
  return s;
}

void log(const QString& line) { qDebug().noquote() << QStringLiteral("[WindowsGoogleAuthService] ") + line; }

// Which answer went wrong, told without its contents.
QString describe(const GoogleHttpAnswer& a) {
  // Status 0 means no HTTP answer arrived, so the transport's error text is given instead;
  // otherwise the result reads like "status 400 invalid_grant", or "status 500" when there is no
  // error code.
  if (a.status == 0) return a.transportError;
  const QString code = a.errorCode();
  return QStringLiteral("status %1%2").arg(a.status).arg(code.isEmpty() ? QString() : QStringLiteral(" ") + code);
}

std::optional<QString> text(const QJsonObject& o, const char* name) {
  const QJsonValue v = o.value(QLatin1String(name));
  // A missing value, a non-string value and an empty string all count as absent.
  if (!v.isString() || v.toString().isEmpty()) return std::nullopt;
  return v.toString();
}

DateTime expiryOf(const QJsonObject& o) {
  const QJsonValue v = o.value(QStringLiteral("expires_in"));
  // One hour is used when the answer has no usable expires_in; a value must be positive and below
  // 1e9 seconds to be taken, and a fraction is cut off, so 3599.9 gives 3599.
  qint64 seconds = 3600;
  if (v.isDouble() && v.toDouble() > 0 && v.toDouble() < 1e9) seconds = qint64(v.toDouble());
  return Clock::now().addSeconds(seconds);
}

QString base64Url(const QByteArray& bytes) {
  // The URL-safe alphabet without '=', which PKCE needs for the verifier and the challenge.
  return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Identity and tokens only; the flow settings, listener, waiters and generation are left alone.
void clearAll(AuthState& s) {
  s.accessToken.reset();
  s.refreshToken.reset();
  s.idToken.reset();
  s.tokenExpiry.reset();
  s.userId.reset();
  s.userEmail.reset();
  s.userName.reset();
}

bool openInBrowser(const QUrl& url) {
  const auto& opener = state().opener;
  // A set opener replaces the system browser entirely, and its result decides whether sign-in goes
  // on.
  if (opener) return opener(url);
  return QDesktopServices::openUrl(url);
}

template <typename T>
QFuture<T> settle(QFuture<T> f, T fallback) {
  // A failure carrying a std::exception becomes the fallback value, so that step resolves instead
  // of failing.
  return f.onFailed([fallback](const std::exception&) { return fallback; });
}

}  // namespace

std::optional<QString> WindowsGoogleAuthService::accessToken() { return state().accessToken; }
std::optional<QString> WindowsGoogleAuthService::refreshToken() { return state().refreshToken; }
std::optional<QString> WindowsGoogleAuthService::idToken() { return state().idToken; }
std::optional<DateTime> WindowsGoogleAuthService::tokenExpiry() { return state().tokenExpiry; }
std::optional<QString> WindowsGoogleAuthService::userId() { return state().userId; }
std::optional<QString> WindowsGoogleAuthService::userEmail() { return state().userEmail; }
std::optional<QString> WindowsGoogleAuthService::userName() { return state().userName; }

// --- PKCE and the consent address ---

QString WindowsGoogleAuthService::generateCodeVerifier() {
  // The raw random bytes are wiped once encoded; only the base64url text leaves.
  QByteArray raw = Crypto::randomBytes(32);
  QString verifier = base64Url(raw);
  Crypto::wipe(raw);
  return verifier;
}

QString WindowsGoogleAuthService::generateCodeChallenge(const QString& verifier) {
  // S256 challenge: it can travel in the consent address, while the verifier stays in this process
  // until the code exchange.
  return base64Url(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256));
}

QString WindowsGoogleAuthService::redirectUri(quint16 port) {
  return QStringLiteral("http://localhost:%1%2").arg(port).arg(QLatin1String(GoogleConfig::kCallbackPath));
}

QUrl WindowsGoogleAuthService::authorizationUrl(const QString& challenge, const QString& stateValue,
                                                const QString& redirect) {
  QUrl url = GoogleConfig::authorizationEndpoint();
  QUrlQuery q;
  auto add = [&q](const char* name, const QString& value) {
    // Values are percent-encoded before they are added to the query.
    q.addQueryItem(QString::fromLatin1(name), QString::fromLatin1(QUrl::toPercentEncoding(value)));
  };
  add("client_id", GoogleConfig::clientId());
  add("redirect_uri", redirect);
  add("response_type", QStringLiteral("code"));
  add("scope", QStringLiteral("openid email profile ") + QLatin1String(GoogleConfig::kCalendarScope));
  // Offline access with consent asked each time, so that the token answer carries a refresh token.
  add("access_type", QStringLiteral("offline"));
  add("prompt", QStringLiteral("consent"));
  add("code_challenge", challenge);
  add("code_challenge_method", QStringLiteral("S256"));
  // The same state value was given to the listener.
  add("state", stateValue);
  url.setQuery(q.query(QUrl::FullyEncoded), QUrl::StrictMode);
  return url;
}

// --- Interactive sign-in ---

QFuture<bool> WindowsGoogleAuthService::signIn() {
  AuthState& s = state();
  if (s.listener) s.listener->cancel();  // an abandoned browser tab must not keep the port

  const QString verifier = generateCodeVerifier();
  const QString challenge = generateCodeChallenge(verifier);
  const QString stateValue = generateCodeVerifier();  // 32 random bytes as well
  // The page texts are taken at sign-in time from the provider; defaults are used when none is
  // set.
  const GoogleCallbackPageTexts texts = s.pageTexts ? s.pageTexts() : GoogleCallbackPageTexts{};

  auto* listener = new GoogleCallbackListener(stateValue, texts, s.callbackTimeoutMs);
  // On failure the listener is deleted before it is recorded in the state, and sign-in resolves
  // false rather than failing.
  if (!listener->listen(GoogleConfig::callbackPort())) {
    log(QStringLiteral("sign-in: the loopback port is in use"));
    delete listener;
    return Futures::ready(false);
  }
  s.listener = listener;
  // The redirect uses the port the listener actually holds; the same string is sent again in the
  // code exchange.
  const QString redirect = redirectUri(listener->port());
  if (!openInBrowser(authorizationUrl(challenge, stateValue, redirect))) {
    log(QStringLiteral("sign-in: the browser could not be opened"));
    // s.listener is a QPointer, so it reads null once the listener is deleted.
    listener->cancel();
    delete listener;
    return Futures::ready(false);
  }

  // resetForTest may delete the listener before its result arrives, so the continuation reaches it
  // only through a guard.
  QPointer<GoogleCallbackListener> guard(listener);
  return listener->result()
      .then([guard, verifier, redirect](const std::optional<QString>& code) {
        // The listener is scheduled for deletion once it has answered, whether or not a code came.
        if (guard) guard->deleteLater();
        if (!code) {
          log(QStringLiteral("sign-in: no authorization code came back"));
          return Futures::ready(false);
        }
        // A std::exception from the exchange becomes false, keeping signIn from failing.
        return settle(exchangeCodeForTokens(*code, verifier, redirect), false);
      })
      .unwrap();
}

QFuture<bool> WindowsGoogleAuthService::exchangeCodeForTokens(const QString& code, const QString& verifier,
                                                              const QString& redirect) {
  // Raising the generation makes any refresh or user-info answer still in flight from before this
  // exchange drop out.
  const int generation = ++state().generation;
  return GoogleHttp::postForm(GoogleConfig::tokenEndpoint(),
                              {{QStringLiteral("code"), code},
                               {QStringLiteral("client_id"), GoogleConfig::clientId()},
                               {QStringLiteral("client_secret"), GoogleConfig::clientSecret()},
                               {QStringLiteral("redirect_uri"), redirect},
                               {QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
                               {QStringLiteral("code_verifier"), verifier}})
      .then([generation](const GoogleHttpAnswer& answer) -> QFuture<bool> {
        AuthState& s = state();
        // A sign-out or a newer sign-in after this request was sent wins; this answer changes
        // nothing.
        if (generation != s.generation) return Futures::ready(false);
        const QJsonObject o = answer.json();
        const std::optional<QString> access = text(o, "access_token");
        if (answer.status != 200 || !access) {
          log(QStringLiteral("code exchange failed: ") + describe(answer));
          return Futures::ready(false);
        }
        s.accessToken = access;
        s.idToken = text(o, "id_token");
        s.tokenExpiry = expiryOf(o);
        // Without a new refresh token the one held stays (Google sends one with every consent).
        if (auto refresh = text(o, "refresh_token")) s.refreshToken = refresh;
        // This may be another account than before: its identity starts from its own ID token
        // (straight from Google's token endpoint), never from the previous account's.
        const QJsonObject claims = s.idToken ? IdTokenVerifier::unverifiedPayload(*s.idToken) : QJsonObject{};
        s.userId = text(claims, "sub");
        s.userEmail = text(claims, "email");
        s.userName = text(claims, "name");

        // The store write is awaited, but a failure there is only logged, so sign-in still goes on
        // to user info.
        QFuture<void> stored = Futures::ready();
        if (auto refresh = text(o, "refresh_token")) {
          stored = BoxwellService::setWindowsGoogleRefreshToken(*refresh).onFailed([](const std::exception&) {
            log(QStringLiteral("the refresh token could not be stored; the next start asks to sign in again"));
          });
        }
        // The result is isSignedIn after user info, so an access token without any e-mail, from
        // the ID token or from user info, counts as not signed in.
        return stored.then([] { return fetchUserInfo(); }).unwrap().then([] { return isSignedIn(); });
      })
      .unwrap();
}

// --- Refresh, user info, silent sign-in, sign-out ---

QFuture<bool> WindowsGoogleAuthService::refreshAccessToken() {
  AuthState& s = state();
  // With nothing to refresh with, false comes at once, without joining or starting a request.
  if (!s.refreshToken) return Futures::ready(false);
  auto waiter = std::make_shared<QPromise<bool>>();
  waiter->start();
  QFuture<bool> result = waiter->future();
  s.refreshWaiters.push_back(waiter);
  if (s.refreshWaiters.size() > 1) return result;  // joins the refresh that runs

  // Hands the one outcome to every waiter; the list is emptied first, so a refresh asked for from
  // a waiter's continuation starts anew.
  auto finishAll = [](bool ok) {
    const auto waiters = std::exchange(state().refreshWaiters, {});
    for (const auto& w : waiters) {
      w->addResult(ok);
      w->finish();
    }
  };
  // Taken before sending: a sign-out or sign-in in the meantime gives every waiter false.
  const int generation = s.generation;
  GoogleHttp::postForm(GoogleConfig::tokenEndpoint(),
                       {{QStringLiteral("client_id"), GoogleConfig::clientId()},
                        {QStringLiteral("client_secret"), GoogleConfig::clientSecret()},
                        {QStringLiteral("refresh_token"), *s.refreshToken},
                        {QStringLiteral("grant_type"), QStringLiteral("refresh_token")}})
      .then([generation, finishAll](const GoogleHttpAnswer& answer) {
        AuthState& st = state();
        if (generation != st.generation) {
          finishAll(false);
          return;
        }
        const QJsonObject o = answer.json();
        const std::optional<QString> access = text(o, "access_token");
        if (answer.status == 200 && access) {
          st.accessToken = access;
          st.idToken = text(o, "id_token");
          st.tokenExpiry = expiryOf(o);
          // Waiters are released only after user info, and they get isSignedIn rather than a plain
          // true.
          fetchUserInfo().then([finishAll] { finishAll(isSignedIn()); });
          return;
        }
        const QString code = answer.errorCode();
        // Only these two codes, with status 400 or 401, mean that the grant itself is refused.
        if ((answer.status == 400 || answer.status == 401) &&
            (code == QLatin1String("invalid_grant") || code == QLatin1String("invalid_client"))) {
          log(QStringLiteral("refresh refused (") + code + QStringLiteral("): signing out"));
          // A failure of signOut is turned into a result too, so the waiters still get false.
          settle(signOut().then([] { return true; }), true).then([finishAll](bool) { finishAll(false); });
          return;
        }
        // A server error, a rate limit or no connection says nothing about the account.
        log(QStringLiteral("refresh failed, keeping the account: ") + describe(answer));
        finishAll(false);
      });
  return result;
}

QFuture<void> WindowsGoogleAuthService::fetchUserInfo() {
  AuthState& s = state();
  // Without an access token there is nothing to ask with.
  if (!s.accessToken) return Futures::ready();
  const int generation = s.generation;
  return GoogleHttp::send("GET", GoogleConfig::userInfoEndpoint(),
                          {{"Authorization", "Bearer " + s.accessToken->toUtf8()}})
      .then([generation](const GoogleHttpAnswer& answer) {
        AuthState& st = state();
        if (generation != st.generation) return;
        if (answer.status != 200) {
          log(QStringLiteral("user info failed: ") + describe(answer));
          return;
        }
        const QJsonObject o = answer.json();
        // The user-info answer overwrites the identity read from the ID token; a missing field
        // there clears that field.
        st.userId = text(o, "id");
        st.userEmail = text(o, "email");
        st.userName = text(o, "name");
      });
}

QFuture<bool> WindowsGoogleAuthService::signInSilently() {
  const std::optional<QString> stored = BoxwellService::getWindowsGoogleRefreshToken();
  // An empty stored token is treated as none.
  if (!stored || stored->isEmpty()) return Futures::ready(false);
  // Put in memory first, because refreshAccessToken reads it from the state.
  state().refreshToken = stored;
  return refreshAccessToken();
}

QFuture<void> WindowsGoogleAuthService::signOut() {
  AuthState& s = state();
  // Raised before clearing, so answers still in flight for the old session drop out instead of
  // writing tokens back.
  ++s.generation;
  clearAll(s);
  // A sign-in still waiting for the browser ends too.
  if (s.listener) s.listener->cancel();
  // Storing no value removes the stored refresh token; the future of that write is the one
  // returned.
  return BoxwellService::setWindowsGoogleRefreshToken(std::nullopt);
}

QFuture<std::optional<QString>> WindowsGoogleAuthService::getValidIdToken() {
  const AuthState& s = state();
  // Refreshes once now is past the expiry minus 60 seconds; the refresh's outcome is ignored, and
  // whatever ID token is held afterwards is returned. With no expiry known, the held token, or
  // none, comes back at once.
  if (s.tokenExpiry && Clock::now().isAfter(s.tokenExpiry->addSeconds(-60))) {
    return refreshAccessToken().then([](bool) { return state().idToken; });
  }
  return Futures::ready(s.idToken);
}

// --- Settings of the flow ---

void WindowsGoogleAuthService::setBrowserOpener(BrowserOpener opener) { state().opener = std::move(opener); }
void WindowsGoogleAuthService::setCallbackPageTexts(std::function<GoogleCallbackPageTexts()> texts) {
  state().pageTexts = std::move(texts);
}
void WindowsGoogleAuthService::setCallbackTimeoutMs(int ms) { state().callbackTimeoutMs = ms; }
quint16 WindowsGoogleAuthService::pendingCallbackPort() {
  const AuthState& s = state();
  // Also 0 when a listener exists but no longer listens.
  return s.listener && s.listener->isListening() ? s.listener->port() : 0;
}

void WindowsGoogleAuthService::resetForTest() {
  AuthState& s = state();
  if (s.listener) {
    s.listener->cancel();
    // Deleted at once rather than later, so a test starts with no listener and the QPointer reads
    // null.
    delete s.listener.data();
  }
  ++s.generation;
  clearAll(s);
  s.opener = nullptr;
  s.pageTexts = nullptr;
  s.callbackTimeoutMs = GoogleCallbackListener::kDefaultTimeoutMs;
  // Pending refresh waiters get false, so no test is left waiting on a future from an earlier one.
  const auto waiters = std::exchange(s.refreshWaiters, {});
  for (const auto& w : waiters) {
    w->addResult(false);
    w->finish();
  }
}

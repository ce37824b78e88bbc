// test-main: core
#include "core/google/windows_google_auth_service.h"

#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "core/base/clock.h"
#include "core/google/google_auth_helper.h"
#include "core/google/google_calendar_service.h"
#include "core/google/google_config.h"
#include "core/store/boxwell_service.h"
#include "support/memory_secure_store.h"
#include "core/store/secure_store.h"
#include "support/future_wait.h"
#include "support/google/google_stand_in.h"
#include "support/google/google_test_browser.h"

namespace {

using Auth = WindowsGoogleAuthService;

// Every message logged while the test runs, to show that no secret reaches a log line.
QStringList& logged() {
  // Lives for the whole process; SetUp clears it, so each test scans only its own messages.
  static QStringList lines;
  return lines;
}
// Installed in SetUp; it records each message instead of forwarding it, so output stays silent
// while a test runs.
void capture(QtMsgType, const QMessageLogContext&, const QString& message) { logged() << message; }

template <typename T>
T resultOf(QFuture<T> f) {
  // A wait that fails only records an expectation failure; result() is still read afterwards.
  EXPECT_TRUE(waitForFuture(f));
  return f.result();
}

class GoogleAuthTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    // Reset before init, since a previous test may have left the boxes open.
    BoxwellService::resetForTest();
    secure = MemorySecureStore::install();
    ASSERT_TRUE(waitForFuture(BoxwellService::initInFolder(dir.path())));
    Auth::resetForTest();
    GoogleCalendarService::resetForTest();
    ASSERT_TRUE(google.listen());
    google.installAsGoogle();
    // The configured callback port is 0; tests read the port actually held from
    // pendingCallbackPort.
    GoogleConfig::setCallbackPort(0);
    Auth::setBrowserOpener([this](const QUrl& url) {
      openedUrls << url;
      return GoogleTestBrowser::followingOpener(url, &callbackAnswer);
    });
    logged().clear();
    // The previous handler is kept so TearDown can put it back before anything else runs.
    previousHandler = qInstallMessageHandler(capture);
  }
  void TearDown() override {
    qInstallMessageHandler(previousHandler);
    Auth::resetForTest();
    GoogleCalendarService::resetForTest();
    GoogleConfig::resetForTest();
    BoxwellService::resetForTest();
    SecureStore::setBackend(nullptr);
  }

  // Signed in through a refresh token that the stand-in issued (as after an earlier consent).
  void signInSilently() {
    // Seeds the refresh token, then reopens the store before the silent sign-in, which must then
    // succeed with that token.
    secure->setValue(QString::fromLatin1(BoxwellService::kWindowsGoogleRefreshToken), google.issueRefreshToken());
    BoxwellService::resetForTest();
    ASSERT_TRUE(waitForFuture(BoxwellService::initInFolder(dir.path())));
    ASSERT_TRUE(resultOf(Auth::signInSilently()));
  }

  std::optional<QString> storedRefreshToken() const {
    return secure->value(QString::fromLatin1(BoxwellService::kWindowsGoogleRefreshToken));
  }

  // No token, code, verifier, callback address or secret in any log line.
  void expectNoSecretLogged(const QStringList& secrets) const {
    for (const QString& line : logged()) {
      for (const QString& secret : secrets) {
        // Values shorter than 8 characters are skipped, so a short value cannot fail the check by
        // matching unrelated text.
        if (secret.size() < 8) continue;
        EXPECT_FALSE(line.contains(secret)) << "a log line holds a secret: " << line.toStdString();
      }
      // The callback path must not appear even when no secret is in the line.
      EXPECT_FALSE(line.contains(QStringLiteral("/callback"))) << line.toStdString();
    }
  }

  QTemporaryDir dir;
  std::shared_ptr<MemorySecureStore> secure;
  GoogleStandIn google;
  QList<QUrl> openedUrls;
  QByteArray callbackAnswer;
  QtMessageHandler previousHandler = nullptr;
};

// --- PKCE and the consent address ---

TEST(GooglePkceTest, ChallengeOfTheRfc7636AppendixBVerifier) {
  // A fixed verifier and challenge pair: with method S256 the challenge is the unpadded base64url
  // form of the verifier's SHA-256.
  EXPECT_EQ(Auth::generateCodeChallenge(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
            QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
}

TEST(GooglePkceTest, VerifiersAre43RandomBase64UrlCharacters) {
  // 43 characters of the base64url alphabet with no padding. A 32-byte SHA-256 digest also encodes
  // to ceil(32 * 4 / 3) = 43 characters, so the challenge must match the same form.
  static const QRegularExpression form(QStringLiteral("^[A-Za-z0-9_-]{43}$"));
  const QString a = Auth::generateCodeVerifier();
  const QString b = Auth::generateCodeVerifier();
  EXPECT_TRUE(form.match(a).hasMatch()) << a.toStdString();
  EXPECT_TRUE(form.match(Auth::generateCodeChallenge(a)).hasMatch());
  EXPECT_NE(a, b);
}

TEST(GooglePkceTest, TheConsentAddressCarriesTheQueryInItsOrder) {
  // This plain test has no fixture, so it resets the config before and after itself.
  GoogleConfig::resetForTest();
  GoogleConfig::setClientId(QStringLiteral("123-abc.apps.googleusercontent.com"));
  const QUrl url = Auth::authorizationUrl(QStringLiteral("CHALLENGE"), QStringLiteral("STATE"), Auth::redirectUri(8585));
  EXPECT_EQ(url.toString(QUrl::RemoveQuery), QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth"));
  const QUrlQuery q(url);
  QStringList names;
  for (const auto& [name, value] : q.queryItems()) names << name;
  // Compared as a list, so the order of the query items is checked, not just their presence.
  EXPECT_EQ(names, (QStringList{"client_id", "redirect_uri", "response_type", "scope", "access_type", "prompt",
                                "code_challenge", "code_challenge_method", "state"}));
  auto value = [&q](const char* n) { return q.queryItemValue(QString::fromLatin1(n), QUrl::FullyDecoded); };
  EXPECT_EQ(value("client_id"), QStringLiteral("123-abc.apps.googleusercontent.com"));
  EXPECT_EQ(value("redirect_uri"), QStringLiteral("http://localhost:8585/callback"));
  EXPECT_EQ(value("response_type"), QStringLiteral("code"));
  EXPECT_EQ(value("scope"), QStringLiteral("openid email profile https://www.googleapis.com/auth/calendar"));
  EXPECT_EQ(value("access_type"), QStringLiteral("offline"));
  EXPECT_EQ(value("prompt"), QStringLiteral("consent"));
  EXPECT_EQ(value("code_challenge"), QStringLiteral("CHALLENGE"));
  EXPECT_EQ(value("code_challenge_method"), QStringLiteral("S256"));
  EXPECT_EQ(value("state"), QStringLiteral("STATE"));
  GoogleConfig::resetForTest();
}

// --- Interactive sign-in ---

TEST_F(GoogleAuthTest, SignsInEndToEndAndStoresTheRefreshToken) {
  // Signs in through the calendar service, which must leave Auth signed in and the calendar
  // connected. The callback page answer is checked after that.
  ASSERT_TRUE(resultOf(GoogleCalendarService::signIn()));
  EXPECT_TRUE(Auth::isSignedIn());
  EXPECT_TRUE(GoogleCalendarService::isConnected());
  EXPECT_EQ(Auth::userEmail(), google.account().email);
  EXPECT_EQ(Auth::userName(), google.account().name);
  EXPECT_EQ(Auth::userId(), google.account().id);
  ASSERT_TRUE(Auth::refreshToken().has_value());
  EXPECT_EQ(storedRefreshToken(), Auth::refreshToken());
  EXPECT_EQ(GoogleTestBrowser::status(callbackAnswer), 200);
  EXPECT_TRUE(GoogleTestBrowser::body(callbackAnswer).contains("Login Successful"));
  EXPECT_EQ(GoogleTestBrowser::header(callbackAnswer, "Cache-Control"), QByteArray("no-store"));

  // The exchange sent the fields in their order, with the verifier of the challenge.
  GoogleStandIn::Request exchange;
  // The loop keeps the last request sent to the token path.
  for (const auto& r : google.requests()) {
    if (r.path == QLatin1String(GoogleStandIn::kTokenPath)) exchange = r;
  }
  QStringList names;
  // Field names are cut from the raw form body, so the order in which they were sent is checked.
  for (const QByteArray& pair : exchange.body.split('&')) names << QString::fromLatin1(pair.left(pair.indexOf('=')));
  EXPECT_EQ(names, (QStringList{"code", "client_id", "client_secret", "redirect_uri", "grant_type", "code_verifier"}));
  const QUrlQuery consent(openedUrls.value(0));
  // The challenge of the verifier sent in the exchange must equal the one in the consent address;
  // this ties the two halves of the flow together.
  EXPECT_EQ(Auth::generateCodeChallenge(exchange.formValue(QStringLiteral("code_verifier"))),
            consent.queryItemValue(QStringLiteral("code_challenge")));
  // After a finished sign-in no callback port is held.
  EXPECT_EQ(Auth::pendingCallbackPort(), 0);

  expectNoSecretLogged({*Auth::accessToken(), *Auth::refreshToken(), *Auth::idToken(),
                        exchange.formValue(QStringLiteral("code")), exchange.formValue(QStringLiteral("code_verifier")),
                        google.clientSecret()});
}

TEST_F(GoogleAuthTest, ARefusedConsentSignsNobodyIn) {
  // A refused consent must reach the callback page but never the token endpoint.
  google.setDenyConsent(true);
  EXPECT_FALSE(resultOf(Auth::signIn()));
  EXPECT_FALSE(Auth::isSignedIn());
  EXPECT_FALSE(storedRefreshToken().has_value());
  EXPECT_TRUE(GoogleTestBrowser::body(callbackAnswer).contains("Login Failed"));
  EXPECT_TRUE(GoogleTestBrowser::body(callbackAnswer).contains("access_denied"));
  EXPECT_EQ(google.count(QString::fromLatin1(GoogleStandIn::kTokenPath)), 0);
}

// Two early failures: an opener reporting no browser, and a configured port already held by
// another listener. Both return false; once the port is closed, the same port works.
TEST_F(GoogleAuthTest, NoBrowserOrNoPortEndsTheSignInAndFreesThePort) {
  Auth::setBrowserOpener([](const QUrl&) { return false; });
  EXPECT_FALSE(resultOf(Auth::signIn()));
  EXPECT_EQ(Auth::pendingCallbackPort(), 0);

  QTcpServer taken;
  ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
  GoogleConfig::setCallbackPort(taken.serverPort());
  Auth::setBrowserOpener([this](const QUrl& url) { return GoogleTestBrowser::followingOpener(url, &callbackAnswer); });
  EXPECT_FALSE(resultOf(Auth::signIn()));
  taken.close();
  // Once the port is free again the sign-in works on it.
  EXPECT_TRUE(resultOf(Auth::signIn()));
}

TEST_F(GoogleAuthTest, ANewSignInCancelsOneThatStillWaits) {
  // The opener reports success but never follows the address, so the first sign-in keeps waiting
  // on its port.
  Auth::setBrowserOpener([](const QUrl&) { return true; });  // the user never comes back
  QFuture<bool> first = Auth::signIn();
  const quint16 firstPort = Auth::pendingCallbackPort();
  ASSERT_NE(firstPort, 0);
  Auth::setBrowserOpener([this](const QUrl& url) { return GoogleTestBrowser::followingOpener(url, &callbackAnswer); });
  QFuture<bool> second = Auth::signIn();
  // The first future resolves false once the second sign-in starts; the probe then shows that the
  // first port was freed.
  EXPECT_FALSE(resultOf(first));
  EXPECT_TRUE(resultOf(second));
  QTcpServer probe;
  EXPECT_TRUE(probe.listen(QHostAddress::LocalHost, firstPort)) << "the abandoned sign-in still holds its port";
}

TEST_F(GoogleAuthTest, AnAbandonedSignInGivesUpAfterItsTimeLimit) {
  Auth::setBrowserOpener([](const QUrl&) { return true; });
  // A 200 ms limit, so the test does not wait for the normal one.
  Auth::setCallbackTimeoutMs(200);
  QFuture<bool> f = Auth::signIn();
  EXPECT_NE(Auth::pendingCallbackPort(), 0);
  EXPECT_FALSE(resultOf(f));
  EXPECT_EQ(Auth::pendingCallbackPort(), 0);
}

// --- Token answers ---

TEST_F(GoogleAuthTest, TokenAnswers) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    bool signedIn;
    // Without expires_in the expiry defaults to 3600 seconds. When the exchange is refused or
    // dropped, no access token is held.
    qint64 expirySeconds;  // from the answer; -1: not checked
  } cases[] = {
      {"full answer", [] {}, true, 1800},
      {"no expires_in", [this] { google.setExpiresIn(-1); }, true, 3600},
      {"exchange refused", [this] { google.failNext(1, 400, R"({"error":"invalid_grant"})", GoogleStandIn::kTokenPath); },
       false, -1},
      {"exchange dropped", [this] { google.dropNext(1, GoogleStandIn::kTokenPath); }, false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Auth::resetForTest();
    // Each row resets Auth and installs the opener again after that reset.
    Auth::setBrowserOpener([this](const QUrl& url) { return GoogleTestBrowser::followingOpener(url, &callbackAnswer); });
    // Restored every row, since the earlier no-expires_in row set it to -1.
    google.setExpiresIn(1800);
    c.arrange();
    // The clock is frozen, so expiry minus now equals expires_in exactly: 1800 s is 1,800,000,000
    // µs.
    Clock::ScopedFake clock(Clock::now());
    EXPECT_EQ(resultOf(Auth::signIn()), c.signedIn);
    EXPECT_EQ(Auth::isSignedIn(), c.signedIn);
    if (c.expirySeconds >= 0) {
      ASSERT_TRUE(Auth::tokenExpiry().has_value());
      EXPECT_EQ(Auth::tokenExpiry()->microsecondsSinceEpoch() - clock.current().microsecondsSinceEpoch(),
                c.expirySeconds * 1'000'000);
    } else {
      EXPECT_FALSE(Auth::accessToken().has_value());
    }
  }
}

TEST_F(GoogleAuthTest, AnExchangeWithoutARefreshTokenKeepsTheOneHeld) {
  // After a silent sign-in, a second interactive sign-in gets no refresh token. The held one must
  // stay in memory and in the secure store, and must still refresh.
  signInSilently();
  const auto held = Auth::refreshToken();
  google.setIssueRefreshTokens(false);
  ASSERT_TRUE(resultOf(Auth::signIn()));
  EXPECT_EQ(Auth::refreshToken(), held);
  EXPECT_EQ(storedRefreshToken(), held);
  EXPECT_TRUE(resultOf(Auth::refreshAccessToken()));
}

TEST_F(GoogleAuthTest, AnotherAccountNeverKeepsTheFirstOnesIdentity) {
  signInSilently();
  GoogleStandIn::Account b{QStringLiteral("104729000000000000002"), QStringLiteral("b@example.com"),
                           QStringLiteral("Account B")};
  google.setAccount(b);
  // User info fails after the exchange: the identity comes from B's own ID token.
  google.failNext(1, 503, {}, GoogleStandIn::kUserInfoPath);
  ASSERT_TRUE(resultOf(Auth::signIn()));
  EXPECT_EQ(Auth::userId(), b.id);
  EXPECT_EQ(Auth::userEmail(), b.email);

  // Without an ID token either, nobody's identity is known: not signed in.
  Auth::resetForTest();
  signInSilently();
  google.setIssueIdTokens(false);
  google.failNext(1, 503, {}, GoogleStandIn::kUserInfoPath);
  Auth::setBrowserOpener([this](const QUrl& url) { return GoogleTestBrowser::followingOpener(url, &callbackAnswer); });
  EXPECT_FALSE(resultOf(Auth::signIn()));
  EXPECT_FALSE(Auth::userEmail().has_value());
}

// --- Refresh ---

TEST_F(GoogleAuthTest, OnlyARefusedRefreshTokenSignsOut) {
  // Only invalid_grant and invalid_client sign out and remove the stored token. Server errors,
  // rate limits, other 400s and dropped connections fail the refresh but keep the session and its
  // access token.
  struct Case {
    const char* name;
    int status;  // 0: dropped connection
    QByteArray body;
    bool signsOut;
  } cases[] = {
      {"invalid_grant", 400, R"({"error":"invalid_grant","error_description":"Token has been expired or revoked."})", true},
      {"invalid_client", 401, R"({"error":"invalid_client","error_description":"Unauthorized"})", true},
      {"server error", 503, {}, false},
      {"rate limit", 429, {}, false},
      {"bad request of another kind", 400, R"({"error":"invalid_request"})", false},
      {"dropped connection", 0, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Auth::resetForTest();
    signInSilently();
    const auto access = Auth::accessToken();
    // Status 0 in the table means the connection is dropped instead of answered.
    if (c.status == 0) {
      google.dropNext(1, GoogleStandIn::kTokenPath);
    } else {
      google.failNext(1, c.status, c.body, GoogleStandIn::kTokenPath);
    }
    EXPECT_FALSE(resultOf(Auth::refreshAccessToken()));
    EXPECT_EQ(Auth::isSignedIn(), !c.signsOut);
    EXPECT_EQ(storedRefreshToken().has_value(), !c.signsOut);
    if (!c.signsOut) {
      EXPECT_EQ(Auth::accessToken(), access);
    }
  }
}

TEST_F(GoogleAuthTest, ConcurrentRefreshesShareOneRequest) {
  signInSilently();
  // The log is cleared so the count below sees only these three calls.
  google.clearLog();
  // A 100 ms delay keeps the first refresh pending while the other two calls arrive; all three
  // must share one token request.
  google.setDelayMs(100);
  QFuture<bool> a = Auth::refreshAccessToken();
  QFuture<bool> b = Auth::refreshAccessToken();
  QFuture<QString> c = GoogleAuthHelper::getIdToken();
  EXPECT_TRUE(resultOf(a));
  EXPECT_TRUE(resultOf(b));
  EXPECT_FALSE(resultOf(c).isEmpty());
  EXPECT_EQ(google.count(QString::fromLatin1(GoogleStandIn::kTokenPath)), 1);
}

// --- ID tokens and the 60-second margin ---

TEST_F(GoogleAuthTest, TheIdTokenIsRefreshedWithinAMinuteOfItsExpiry) {
  // With 61 or 60 seconds left, the cached ID token is returned; with 59 left, or 10 past expiry,
  // one refresh is made. So a refresh happens only when fewer than 60 seconds remain.
  const DateTime start = Clock::now();
  Clock::ScopedFake clock(start);
  struct Case {
    qint64 secondsBeforeExpiry;
    bool refreshes;
  } cases[] = {{61, false}, {60, false}, {59, true}, {-10, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.secondsBeforeExpiry);
    // The clock goes back to the start before each sign-in, so every row gets a fresh expiry to
    // count back from.
    clock.set(start);
    Auth::resetForTest();
    signInSilently();
    clock.set(Auth::tokenExpiry()->addSeconds(-c.secondsBeforeExpiry));
    const int before = google.count(QString::fromLatin1(GoogleStandIn::kTokenPath));
    const std::optional<QString> token = resultOf(Auth::getValidIdToken());
    EXPECT_TRUE(token.has_value());
    EXPECT_EQ(google.count(QString::fromLatin1(GoogleStandIn::kTokenPath)) - before, c.refreshes ? 1 : 0);
  }
}

TEST_F(GoogleAuthTest, GetIdTokenSignsInSilentlyOrSaysWhyItCannot) {
  // No session, a stored refresh token: a silent sign-in brings the token.
  secure->setValue(QString::fromLatin1(BoxwellService::kWindowsGoogleRefreshToken), google.issueRefreshToken());
  BoxwellService::resetForTest();
  ASSERT_TRUE(waitForFuture(BoxwellService::initInFolder(dir.path())));
  EXPECT_FALSE(resultOf(GoogleAuthHelper::getIdToken()).isEmpty());
  EXPECT_TRUE(GoogleCalendarService::isConnected());

  // Gives an empty string when the future succeeds, or the message of the GoogleAuthError it
  // throws.
  auto errorOf = [](QFuture<QString> f) -> QString {
    EXPECT_TRUE(waitForFuture(f));
    try {
      f.waitForFinished();
      return {};
    } catch (const GoogleAuthError& e) {
      return QString::fromUtf8(e.what());
    }
  };
  // The refresh token was revoked: the next refresh signs out, and the token is gone for good.
  Clock::ScopedFake clock(Clock::now().addSeconds(3600));
  google.revokeRefreshTokens();
  EXPECT_EQ(errorOf(GoogleAuthHelper::getIdToken()), QStringLiteral("Google sign-in required"));
  EXPECT_FALSE(storedRefreshToken().has_value());

  // Signed in, but Google gives no ID token.
  google.setIssueIdTokens(false);
  // A new stored token and a reopened store let the silent sign-in succeed, but with no ID token
  // issued the helper must fail.
  secure->setValue(QString::fromLatin1(BoxwellService::kWindowsGoogleRefreshToken), google.issueRefreshToken());
  BoxwellService::resetForTest();
  ASSERT_TRUE(waitForFuture(BoxwellService::initInFolder(dir.path())));
  EXPECT_EQ(errorOf(GoogleAuthHelper::getIdToken()), QStringLiteral("Failed to obtain Google ID token"));
}

TEST_F(GoogleAuthTest, SignOutForgetsEverything) {
  signInSilently();
  // The sign-out goes through the calendar service. Afterwards a silent sign-in fails, since no
  // refresh token is left in the secure store.
  ASSERT_TRUE(waitForFuture(GoogleCalendarService::signOut()));
  EXPECT_FALSE(Auth::isSignedIn());
  EXPECT_FALSE(Auth::refreshToken() || Auth::idToken() || Auth::tokenExpiry() || Auth::userId() || Auth::userName());
  EXPECT_FALSE(storedRefreshToken().has_value());
  EXPECT_FALSE(GoogleCalendarService::isConnected());
  EXPECT_FALSE(resultOf(Auth::signInSilently()));
}

}  // namespace

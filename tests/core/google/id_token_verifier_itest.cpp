// test-main: core
#include "core/google/id_token_verifier.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "core/base/clock.h"
#include "support/future_wait.h"
#include "support/google/google_stand_in.h"

namespace {

// Tests IdTokenVerifier against keys served at the GoogleStandIn's JWKS path. A well-formed token
// is accepted and its claims read. Tokens with a changed header or payload, a foreign key, or a
// wrong issuer, audience, time or subject are refused with an error naming the cause. Tokens are
// edited by re-encoding one dot-separated part while keeping the old signature. Further tests
// cover audience lists with azp, fetching keys once for concurrent checks and again after a
// minute, unreachable keys, and which keys JsonWebKeySet::parse keeps.
QByteArray b64url(const QByteArray& b) { return b.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals); }

// The token with its header or payload part replaced (the signature stays the original's).
QString withPart(const QString& token, int part, const QJsonObject& json) {
  // Part 0 is the header, 1 the payload and 2 the signature. Only the chosen part is re-encoded,
  // so a changed payload no longer matches its signature.
  QList<QByteArray> parts = token.toLatin1().split('.');
  parts[part] = b64url(QJsonDocument(json).toJson(QJsonDocument::Compact));
  return QString::fromLatin1(parts.join('.'));
}

QJsonObject partOf(const QString& token, int part) {
  const QByteArray raw = QByteArray::fromBase64(token.toLatin1().split('.')[part], QByteArray::Base64UrlEncoding);
  return QJsonDocument::fromJson(raw).object();
}

class IdTokenVerifierTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(google.listen()); }

  IdTokenVerifier verifier() const {
    return IdTokenVerifier(google.url(QString::fromLatin1(GoogleStandIn::kJwksPath)), {google.clientId()});
  }

  // The error text, or empty when the token was accepted.
  static QString outcome(const IdTokenVerifier& v, const QString& token, IdTokenClaims* claims = nullptr) {
    QFuture<IdTokenClaims> f = v.verify(token);
    EXPECT_TRUE(waitForFuture(f));
    // A refused token surfaces as an IdTokenError thrown from result(), and its what() text is
    // returned.
    try {
      IdTokenClaims c = f.result();
      if (claims) *claims = c;
      return {};
    } catch (const IdTokenError& e) {
      return QString::fromUtf8(e.what());
    }
  }

  GoogleStandIn google;
};

TEST_F(IdTokenVerifierTest, AcceptsTheStandInsTokenAndReadsItsClaims) {
  IdTokenClaims c;
  ASSERT_EQ(outcome(verifier(), google.mintIdToken(), &c), QString());
  EXPECT_EQ(c.subject, google.account().id);
  EXPECT_EQ(c.email, google.account().email);
  EXPECT_TRUE(c.emailVerified);
  EXPECT_EQ(c.audience, google.clientId());
  EXPECT_EQ(c.issuer, QStringLiteral("https://accounts.google.com"));
}

TEST_F(IdTokenVerifierTest, RefusesEveryTokenThatIsNotGooglesForThisClient) {
  const QString good = google.mintIdToken();
  const qint64 now = QDateTime::currentSecsSinceEpoch();
  QJsonObject noneHeader = partOf(good, 0);
  noneHeader.insert(QStringLiteral("alg"), QStringLiteral("none"));
  QJsonObject hsHeader = partOf(good, 0);
  hsHeader.insert(QStringLiteral("alg"), QStringLiteral("HS256"));
  QJsonObject otherKid = partOf(good, 0);
  otherKid.insert(QStringLiteral("kid"), QStringLiteral("not-a-key"));
  QJsonObject raisedPayload = partOf(good, 1);
  raisedPayload.insert(QStringLiteral("email"), QStringLiteral("admin@example.com"));
  // Clearing the third part leaves a token ending in a dot, with an empty signature.
  QList<QByteArray> unsigned_ = good.toLatin1().split('.');
  unsigned_[2].clear();

  struct Case {
    const char* name;
    QString token;
    const char* error;
  } cases[] = {
      {"alg none", withPart(good, 0, noneHeader), "algorithm"},
      {"alg HS256", withPart(good, 0, hsHeader), "algorithm"},
      {"key not in the set", withPart(good, 0, otherKid), "unknown key"},
      {"payload changed after signing", withPart(good, 1, raisedPayload), "signature"},
      {"signed by another key", google.mintForgedIdToken(), "signature"},
      {"no signature", QString::fromLatin1(unsigned_.join('.')), "JWT"},
      {"wrong issuer", google.mintIdToken({{"iss", "https://accounts.example.com"}}), "issuer"},
      {"other audience", google.mintIdToken({{"aud", "someone-else.apps.googleusercontent.com"}}), "audience"},
      {"expired", google.mintIdToken({{"exp", now - 3600}}), "expired"},
      {"issued in the future", google.mintIdToken({{"iat", now + 3600}, {"exp", now + 7200}}), "future"},
      {"no subject", google.mintIdToken({{"sub", ""}}), "subject"},
      {"not a token", QStringLiteral("abc.def"), "JWT"},
      {"empty", QString(), "JWT"},
  };
  const IdTokenVerifier v = verifier();
  for (const Case& c : cases) {
    const QString error = outcome(v, c.token);
    EXPECT_TRUE(error.contains(QString::fromLatin1(c.error))) << c.name << ": " << error.toStdString();
    // The error must not quote the token: the token's first 40 characters may not appear in the
    // error text.
    EXPECT_FALSE(error.contains(c.token.left(40)) && !c.token.isEmpty()) << c.name << ": the error quotes the token";
  }
}

TEST_F(IdTokenVerifierTest, AnAudienceListNeedsThisClientAsAuthorizedParty) {
  const QJsonArray both{google.clientId(), QStringLiteral("other.apps.googleusercontent.com")};
  // An audience list that includes this client passes when azp is absent. An azp naming another
  // client is refused.
  EXPECT_EQ(outcome(verifier(), google.mintIdToken({{"aud", both}})), QString());
  EXPECT_TRUE(outcome(verifier(), google.mintIdToken({{"aud", both}, {"azp", "other.apps.googleusercontent.com"}}))
                  .contains(QStringLiteral("authorized party")));
  // A verifier without an audience accepts nothing.
  IdTokenVerifier none(google.url(QString::fromLatin1(GoogleStandIn::kJwksPath)), {QString()});
  EXPECT_TRUE(outcome(none, google.mintIdToken()).contains(QStringLiteral("audience")));
}

TEST_F(IdTokenVerifierTest, KeysAreFetchedOnceForConcurrentChecksAndAgainForANewKey) {
  const IdTokenVerifier v = verifier();
  QList<QFuture<IdTokenClaims>> checks;
  // Three checks started together share a single fetch of the key set.
  for (int i = 0; i < 3; ++i) checks << v.verify(google.mintIdToken());
  for (auto& f : checks) {
    ASSERT_TRUE(waitForFuture(f));
    EXPECT_NO_THROW(f.result());
  }
  EXPECT_EQ(google.count(QString::fromLatin1(GoogleStandIn::kJwksPath)), 1);

  Clock::ScopedFake clock(Clock::now());
  // The fake clock holds the time still, so only advanceMs moves it past the minute.
  google.rotateSigningKey();
  // Within a minute of the last fetch a key it does not know is refused without asking again.
  EXPECT_TRUE(outcome(v, google.mintIdToken()).contains(QStringLiteral("unknown key")));
  EXPECT_EQ(google.count(QString::fromLatin1(GoogleStandIn::kJwksPath)), 1);
  // After 61 seconds, an unknown key triggers a second fetch, and the token signed with the new
  // key passes.
  clock.advanceMs(61 * 1000);
  EXPECT_EQ(outcome(v, google.mintIdToken()), QString());
  EXPECT_EQ(google.count(QString::fromLatin1(GoogleStandIn::kJwksPath)), 2);
}

TEST_F(IdTokenVerifierTest, UnreachableKeysFailTheCheck) {
  // A 503 and then a dropped connection each fail the check with the same message. Before the
  // second check, the clock is moved 120 seconds ahead, beyond the minute seen above.
  google.failNext(1, 503);
  EXPECT_TRUE(outcome(verifier(), google.mintIdToken()).contains(QStringLiteral("could not be fetched")));
  google.dropNext(1);
  Clock::ScopedFake clock(Clock::now().addSeconds(120));
  EXPECT_TRUE(outcome(verifier(), google.mintIdToken()).contains(QStringLiteral("could not be fetched")));
}

TEST(JsonWebKeySetTest, KeepsOnlyRsaSigningKeys) {
  GoogleStandIn google;
  QJsonObject set = QJsonDocument::fromJson(google.jwks()).object();
  QJsonArray keys = set.value(QStringLiteral("keys")).toArray();
  QJsonObject rsa = keys.first().toObject();
  QJsonObject enc = rsa;
  enc.insert(QStringLiteral("use"), QStringLiteral("enc"));
  enc.insert(QStringLiteral("kid"), QStringLiteral("enc"));
  QJsonObject ps = rsa;
  ps.insert(QStringLiteral("alg"), QStringLiteral("PS256"));
  ps.insert(QStringLiteral("kid"), QStringLiteral("ps"));
  QJsonObject small = rsa;
  small.insert(QStringLiteral("kid"), QStringLiteral("small"));
  small.insert(QStringLiteral("n"), QStringLiteral("AQAB"));
  QJsonObject ec{{"kty", "EC"}, {"kid", "ec"}, {"crv", "P-256"}};
  set.insert(QStringLiteral("keys"), QJsonArray{rsa, enc, ps, small, ec});
  // Of five keys only the plain RSA signing key stays. A key for enc use, a PS256 key, one with a
  // short modulus n and an EC key are all dropped.
  const JsonWebKeySet parsed = JsonWebKeySet::parse(QJsonDocument(set).toJson());
  EXPECT_EQ(parsed.ids(), QStringList{rsa.value(QStringLiteral("kid")).toString()});
  // A document without a keys array throws IdTokenError.
  EXPECT_THROW(JsonWebKeySet::parse("{\"nokeys\": 1}"), IdTokenError);
}

}  // namespace

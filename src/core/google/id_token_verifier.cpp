/*
 * Checks Google ID tokens. split decodes a compact JWT into its header, its payload and the bytes
 * that were signed. JsonWebKeySet::parse turns the published key list into OpenSSL RSA keys
 * indexed by kid, and verifyWithKeys runs the signature and claim checks synchronously. verify
 * adds a key cache in a State that copies share: it answers at once when the cached keys suffice
 * or no fetch is allowed. Otherwise it queues the check, and only the first queued check starts a
 * GET of the key set, whose completion updates the cache and runs every queued check.
 */
#include "core/google/id_token_verifier.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPromise>
#include <QRegularExpression>
#include <QSet>
#include <functional>
#include <utility>
#include <vector>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include "core/base/clock.h"
#include "core/google/google_config.h"
#include "core/google/google_http.h"

namespace {

// Parsed keys smaller than this are dropped.
constexpr int kMinKeyBits = 2048;
// Used when the key set answer carries no max-age.
constexpr qint64 kDefaultKeyLifetimeMs = 3600 * 1000;
// Upper bound on any advertised lifetime.
constexpr qint64 kMaxKeyLifetimeMs = 24 * 3600 * 1000;
// Minimum spacing between two fetch attempts, successful or not.
constexpr qint64 kRefetchIntervalMs = 60 * 1000;
constexpr qint64 kMaxJwksBytes = 256 * 1024;
// Counted in UTF-16 characters of the token before any decoding.
constexpr int kMaxTokenLength = 16 * 1024;

// Any character outside A–Z, a–z, 0–9, '-' and '_' fails before decoding, so '=', '+', '/' and
// whitespace are refused; the decoder is also told to abort on a decoding error rather than skip
// input.
std::optional<QByteArray> base64Url(const QByteArray& text) {
  // Only the URL-safe alphabet; no padding in a JWT.
  for (char c : text) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return std::nullopt;
  }
  auto r = QByteArray::fromBase64Encoding(
      text, QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals | QByteArray::AbortOnBase64DecodingErrors);
  if (!r) return std::nullopt;
  return *r;
}

QJsonObject jsonObject(const QByteArray& bytes) {
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return {};
  return doc.object();
}

// signingInput is the first two segments still encoded and joined by '.', the bytes the signature
// covers.
struct Jwt {
  QJsonObject header;
  QJsonObject payload;
  QByteArray signingInput;
  QByteArray signature;
};

// Throws for an empty or over-long token, a segment count other than three, an empty segment, bad
// base64url, or a header or payload that is not a non-empty JSON object; "a.b" fails before any
// decoding. Characters outside Latin-1 become '?' and then fail the base64url check.
Jwt split(const QString& token) {
  if (token.isEmpty() || token.size() > kMaxTokenLength) throw IdTokenError("ID token: not a JWT");
  const QByteArray ascii = token.toLatin1();
  const QList<QByteArray> parts = ascii.split('.');
  if (parts.size() != 3 || parts[0].isEmpty() || parts[1].isEmpty() || parts[2].isEmpty())
    throw IdTokenError("ID token: not a JWT");
  const auto header = base64Url(parts[0]);
  const auto payload = base64Url(parts[1]);
  const auto signature = base64Url(parts[2]);
  if (!header || !payload || !signature) throw IdTokenError("ID token: bad encoding");
  Jwt jwt;
  jwt.header = jsonObject(*header);
  jwt.payload = jsonObject(*payload);
  // "{}" also fails, since an empty object is how jsonObject reports a parse failure.
  if (jwt.header.isEmpty() || jwt.payload.isEmpty()) throw IdTokenError("ID token: bad JSON");
  jwt.signingInput = parts[0] + '.' + parts[1];
  jwt.signature = *signature;
  return jwt;
}

// Builds a public-only RSA key from big-endian modulus and exponent bytes through OpenSSL's
// parameter builder; if any step fails, pkey stays null and nullptr is returned. The returned
// pointer owns the key and frees it with EVP_PKEY_free.
std::shared_ptr<EVP_PKEY> rsaPublicKey(const QByteArray& n, const QByteArray& e) {
  BIGNUM* bn = BN_bin2bn(reinterpret_cast<const unsigned char*>(n.constData()), int(n.size()), nullptr);
  BIGNUM* be = BN_bin2bn(reinterpret_cast<const unsigned char*>(e.constData()), int(e.size()), nullptr);
  OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
  OSSL_PARAM* params = nullptr;
  EVP_PKEY_CTX* ctx = nullptr;
  EVP_PKEY* pkey = nullptr;
  // The && chain stops at the first failure, and the assignments inside keep whatever was made so
  // that the frees below release it on every path.
  if (bn && be && bld && OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_N, bn) &&
      OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_E, be) && (params = OSSL_PARAM_BLD_to_param(bld)) &&
      (ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr)) && EVP_PKEY_fromdata_init(ctx) == 1) {
    if (EVP_PKEY_fromdata(ctx, &pkey, EVP_PKEY_PUBLIC_KEY, params) != 1) pkey = nullptr;
  }
  EVP_PKEY_CTX_free(ctx);
  OSSL_PARAM_free(params);
  OSSL_PARAM_BLD_free(bld);
  BN_free(bn);
  BN_free(be);
  if (!pkey) return nullptr;
  return std::shared_ptr<EVP_PKEY>(pkey, EVP_PKEY_free);
}

// A signature whose length differs from the key size is refused before any OpenSSL work; for a
// 2048-bit key the size is 256 bytes. The data is hashed with SHA-256 and checked with the key's
// default RSA padding.
bool rs256Verify(EVP_PKEY* key, const QByteArray& data, const QByteArray& signature) {
  if (signature.size() != EVP_PKEY_get_size(key)) return false;
  EVP_MD_CTX* md = EVP_MD_CTX_new();
  if (!md) return false;
  bool ok = EVP_DigestVerifyInit(md, nullptr, EVP_sha256(), nullptr, key) == 1 &&
            EVP_DigestVerify(md, reinterpret_cast<const unsigned char*>(signature.constData()), size_t(signature.size()),
                             reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size())) == 1;
  EVP_MD_CTX_free(md);
  return ok;
}

// A claim that must be a whole number of seconds.
std::optional<qint64> seconds(const QJsonObject& payload, const char* name) {
  // Only JSON numbers from 0 to 1e12 pass, so a string such as "1700" is refused; fractions are
  // cut toward zero, so 1700000000.9 gives 1700000000.
  const QJsonValue v = payload.value(QLatin1String(name));
  if (!v.isDouble()) return std::nullopt;
  const double d = v.toDouble();
  if (d < 0 || d > 1e12) return std::nullopt;
  return qint64(d);
}

// "max-age=N" of a Cache-Control header value, in milliseconds.
qint64 keyLifetimeMs(const QByteArray& cacheControl) {
  // Takes the first run of at most nine digits: "public, max-age=19204" gives 19204000 ms, while
  // max-age=100000 gives 86400000, the one-day cap.
  static const QRegularExpression maxAge(QStringLiteral("max-age=([0-9]{1,9})"));
  const auto m = maxAge.match(QString::fromLatin1(cacheControl));
  if (!m.hasMatch()) return kDefaultKeyLifetimeMs;
  return std::min(m.captured(1).toLongLong() * 1000, kMaxKeyLifetimeMs);
}

}  // namespace

// --- JsonWebKeySet ---

JsonWebKeySet JsonWebKeySet::parse(const QByteArray& json) {
  // Input that is not JSON also ends in the "no keys list" error, since jsonObject returns an
  // empty object. A bad single key is skipped rather than refused, so an empty list yields an
  // empty set.
  const QJsonObject root = jsonObject(json);
  const QJsonValue keys = root.value(QStringLiteral("keys"));
  if (!keys.isArray()) throw IdTokenError("Key set: no \"keys\" list");
  JsonWebKeySet set;
  for (const QJsonValue& v : keys.toArray()) {
    const QJsonObject k = v.toObject();
    if (k.value(QStringLiteral("kty")).toString() != QLatin1String("RSA")) continue;
    // A missing alg or use defaults to the accepted value, so only an explicit different value
    // excludes the key.
    const QString alg = k.value(QStringLiteral("alg")).toString(QStringLiteral("RS256"));
    const QString use = k.value(QStringLiteral("use")).toString(QStringLiteral("sig"));
    const QString kid = k.value(QStringLiteral("kid")).toString();
    if (alg != QLatin1String("RS256") || use != QLatin1String("sig") || kid.isEmpty()) continue;
    const auto n = base64Url(k.value(QStringLiteral("n")).toString().toLatin1());
    const auto e = base64Url(k.value(QStringLiteral("e")).toString().toLatin1());
    if (!n || !e || n->isEmpty() || e->isEmpty()) continue;
    std::shared_ptr<EVP_PKEY> key = rsaPublicKey(*n, *e);
    // Keys that OpenSSL cannot build, or that have fewer than 2048 bits, are skipped.
    if (!key || EVP_PKEY_get_bits(key.get()) < kMinKeyBits) continue;
    // A later key with the same kid replaces the earlier one.
    set.keys_.insert(kid, key);
  }
  return set;
}

// The raw pointer stays valid only while this set, or a copy sharing the key, is alive.
EVP_PKEY* JsonWebKeySet::key(const QString& kid) const {
  const auto it = keys_.constFind(kid);
  return it == keys_.constEnd() ? nullptr : it->get();
}

// --- IdTokenVerifier ---

struct IdTokenVerifier::State {
  QUrl jwksUrl;
  QStringList audiences;
  JsonWebKeySet keys;
  qint64 fetchedAtMs = -1;    // the last fetch that brought keys
  qint64 attemptedAtMs = -1;  // the last fetch started
  // How long keys stay fresh after fetchedAtMs, taken from the answer's Cache-Control.
  qint64 lifetimeMs = 0;
  std::vector<std::function<void()>> waiters;  // checks waiting for the fetch that runs
};

IdTokenVerifier::IdTokenVerifier(QUrl jwksUrl, QStringList audiences) : state_(std::make_shared<State>()) {
  state_->jwksUrl = std::move(jwksUrl);
  state_->audiences = std::move(audiences);
  // Removing empty entries means an empty allowed audience can never be matched.
  state_->audiences.removeAll(QString());
}

IdTokenVerifier IdTokenVerifier::forThisApp() {
  return IdTokenVerifier(GoogleConfig::jwksEndpoint(), {GoogleConfig::clientId()});
}

// An IdTokenError from split becomes an empty object; neither the signature nor any claim is
// checked.
QJsonObject IdTokenVerifier::unverifiedPayload(const QString& token) {
  try {
    return split(token).payload;
  } catch (const IdTokenError&) {
    return {};
  }
}

// Checks in this order, throwing at the first failure: algorithm, known kid, signature, issuer,
// audience, authorized party, expiry, issue time, subject.
IdTokenClaims IdTokenVerifier::verifyWithKeys(const QString& token, const JsonWebKeySet& keys,
                                              const QStringList& audiences, qint64 nowSeconds) {
  const Jwt jwt = split(token);
  // Only the header's RS256 is accepted, so "none" or an HMAC algorithm is refused before any key
  // is looked up.
  if (jwt.header.value(QStringLiteral("alg")).toString() != QLatin1String("RS256"))
    throw IdTokenError("ID token: algorithm is not RS256");
  const QString kid = jwt.header.value(QStringLiteral("kid")).toString();
  EVP_PKEY* key = keys.key(kid);
  // A missing kid reads as an empty string, which parse never stores, so it fails here too.
  if (!key) throw IdTokenError("ID token: signed by an unknown key");
  if (!rs256Verify(key, jwt.signingInput, jwt.signature)) throw IdTokenError("ID token: bad signature");

  const QJsonObject& p = jwt.payload;
  IdTokenClaims c;
  c.payload = p;
  c.issuer = p.value(QStringLiteral("iss")).toString();
  if (c.issuer != QLatin1String(GoogleConfig::kIssuer) && c.issuer != QLatin1String(GoogleConfig::kIssuerShort))
    throw IdTokenError("ID token: wrong issuer");

  QStringList named;
  const QJsonValue aud = p.value(QStringLiteral("aud"));
  // aud may be a single string or a list; any other type leaves named empty and fails the audience
  // check.
  if (aud.isString()) {
    named << aud.toString();
  } else if (aud.isArray()) {
    for (const QJsonValue& a : aud.toArray()) named << a.toString();
  }
  for (const QString& a : named) {
    if (!a.isEmpty() && audiences.contains(a)) {
      c.audience = a;
      break;
    }
  }
  if (c.audience.isEmpty()) throw IdTokenError("ID token: wrong audience");
  c.authorizedParty = p.value(QStringLiteral("azp")).toString();
  // With several audiences, azp must itself be an allowed audience; with exactly one, azp is not
  // checked.
  if (named.size() > 1 && !audiences.contains(c.authorizedParty))
    throw IdTokenError("ID token: wrong authorized party");

  const auto exp = seconds(p, "exp");
  if (!exp) throw IdTokenError("ID token: no expiry");
  // With exp 1000 and a skew of 60, now 1059 passes and now 1060 throws.
  if (nowSeconds >= *exp + kClockSkewSeconds) throw IdTokenError("ID token: expired");
  c.expiresAt = *exp;
  // iat is optional, but when present it must be a valid number no more than the skew ahead of
  // now.
  if (p.contains(QStringLiteral("iat"))) {
    const auto iat = seconds(p, "iat");
    if (!iat || *iat > nowSeconds + kClockSkewSeconds) throw IdTokenError("ID token: issued in the future");
    c.issuedAt = *iat;
  }

  c.subject = p.value(QStringLiteral("sub")).toString();
  if (c.subject.isEmpty()) throw IdTokenError("ID token: no subject");
  c.email = p.value(QStringLiteral("email")).toString();
  const QJsonValue verified = p.value(QStringLiteral("email_verified"));
  // Accepted as a JSON bool or as the string "true"; anything else counts as false.
  c.emailVerified = verified.isBool() ? verified.toBool() : verified.toString() == QLatin1String("true");
  c.name = p.value(QStringLiteral("name")).toString();
  return c;
}

QFuture<IdTokenClaims> IdTokenVerifier::verify(const QString& token) const {
  // The copy keeps the state alive inside the callbacks even if this verifier is destroyed.
  std::shared_ptr<State> s = state_;
  QString kid;
  try {
    // Parsing first makes a malformed token fail at once, without any fetch.
    kid = split(token).header.value(QStringLiteral("kid")).toString();
  } catch (...) {
    return QtFuture::makeExceptionalFuture<IdTokenClaims>(std::current_exception());
  }
  // s->keys is read only when the check runs, so a queued check sees the keys the fetch installed.
  auto check = [s, token]() { return verifyWithKeys(token, s->keys, s->audiences, Clock::nowMs() / 1000); };
  const qint64 now = Clock::nowMs();
  const bool fresh = s->fetchedAtMs >= 0 && now - s->fetchedAtMs < s->lifetimeMs;
  const bool mayFetch = s->attemptedAtMs < 0 || now - s->attemptedAtMs >= kRefetchIntervalMs;
  // Answers now when fresh keys hold the token's kid, or when no fetch is running and none is
  // allowed yet; the second case uses the stale keys, so an unknown kid 30 s after the last
  // attempt fails as an unknown key.
  if ((fresh && s->keys.contains(kid)) || (!mayFetch && s->waiters.empty())) {
    try {
      return QtFuture::makeReadyFuture(check());
    } catch (...) {
      return QtFuture::makeExceptionalFuture<IdTokenClaims>(std::current_exception());
    }
  }

  // Every check that waits for this fetch gets its own promise (a future takes one continuation).
  auto waiter = std::make_shared<QPromise<IdTokenClaims>>();
  waiter->start();
  QFuture<IdTokenClaims> result = waiter->future();
  s->waiters.push_back([waiter, check, s]() {
    try {
      // A failed fetch keeps the earlier keys, so an empty set here means none were ever obtained,
      // or a 200 answer listed no usable key.
      if (s->keys.isEmpty()) throw IdTokenError("ID token: Google's signing keys could not be fetched");
      waiter->addResult(check());
    } catch (...) {
      waiter->setException(std::current_exception());
    }
    waiter->finish();
  });
  // Only the first waiter starts a fetch; later ones, including those arriving while no new fetch
  // is allowed, join the one already running.
  if (s->waiters.size() > 1) return result;

  // Recorded at the start, so a failed fetch also holds off the next attempt for a minute.
  s->attemptedAtMs = now;
  GoogleHttp::send("GET", s->jwksUrl, {}, {}, GoogleHttp::kDefaultTimeoutMs, kMaxJwksBytes)
      .then([s](const GoogleHttpAnswer& answer) {
        // Any other status, or a body that is not a key set, leaves keys, fetchedAtMs and
        // lifetimeMs unchanged.
        if (answer.status == 200) {
          try {
            JsonWebKeySet keys = JsonWebKeySet::parse(answer.body);
            s->keys = std::move(keys);
            s->fetchedAtMs = Clock::nowMs();
            s->lifetimeMs = keyLifetimeMs(answer.header("cache-control"));
          } catch (const IdTokenError&) {
            // The keys held so far stay in use.
          }
        }
        // The list is swapped out before the waiters run, so a verify started while they run
        // queues on a fresh list.
        const auto waiters = std::exchange(s->waiters, {});
        for (const auto& w : waiters) w();
      });
  return result;
}

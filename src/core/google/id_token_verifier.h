#pragma once

#include <QByteArray>
#include <QFuture>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>
#include <stdexcept>

typedef struct evp_pkey_st EVP_PKEY;

// A refused ID token. The text says why, never what the token held.
class IdTokenError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What a verified Google ID token says about its account.
struct IdTokenClaims {
  QString subject;  // "sub": the account id
  QString email;
  bool emailVerified = false;
  QString name;
  QString issuer;
  QString audience;         // the allowed audience the token named
  QString authorizedParty;  // "azp", empty when absent
  qint64 issuedAt = 0;      // seconds since the epoch
  qint64 expiresAt = 0;
  QJsonObject payload;  // every claim as sent
};

// The RSA signing keys of a JSON Web Key Set ("keys": [{"kty": "RSA", "kid", "n", "e"}, ...]).
// Keys of another type, of another algorithm than RS256, for another use than signing, or
// shorter than 2048 bits are left out.
class JsonWebKeySet {
 public:
  // Throws IdTokenError when the text is not a key set.
  static JsonWebKeySet parse(const QByteArray& json);

  bool isEmpty() const { return keys_.isEmpty(); }
  bool contains(const QString& kid) const { return keys_.contains(kid); }
  EVP_PKEY* key(const QString& kid) const;  // nullptr when absent
  QStringList ids() const { return keys_.keys(); }

 private:
  QMap<QString, std::shared_ptr<EVP_PKEY>> keys_;
};

// Checks Google ID tokens as Google's documentation asks: a JWT signed with RS256 (no other
// algorithm is accepted) by a key of Google's published key set, issued by
// "https://accounts.google.com" or "accounts.google.com", for one of the allowed audiences (the
// OAuth client ids), not expired. The key set is fetched from its address on first use, kept for
// as long as its answer allows (at most a day), and fetched again when a token names a key it
// does not hold (at most once a minute); verifications that need the keys meanwhile share one fetch.
//
//   IdTokenVerifier v(GoogleConfig::jwksEndpoint(), {GoogleConfig::clientId()});
//   v.verify(token).then([](IdTokenClaims c) { ... }).onFailed([](const IdTokenError& e) { ... });
//
// Copies share their key cache. Use it on one thread (the one with the event loop that runs it).
class IdTokenVerifier {
 public:
  // Leeway for the difference between this machine's clock and the issuer's.
  static constexpr qint64 kClockSkewSeconds = 60;

  IdTokenVerifier(QUrl jwksUrl, QStringList audiences);
  // Google's key set address and this app's own client id, from GoogleConfig.
  static IdTokenVerifier forThisApp();

  // The claims of a valid token; fails with IdTokenError otherwise (also when the key set
  // cannot be fetched).
  QFuture<IdTokenClaims> verify(const QString& token) const;

  // The same check against keys at hand; `nowSeconds` since the epoch. Throws IdTokenError.
  static IdTokenClaims verifyWithKeys(const QString& token, const JsonWebKeySet& keys, const QStringList& audiences,
                                      qint64 nowSeconds);

  // The payload of a token, read without any check (for a token that came straight from
  // Google's token endpoint over TLS); an empty object when it is not a JWT.
  static QJsonObject unverifiedPayload(const QString& token);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

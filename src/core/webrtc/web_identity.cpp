#include "core/webrtc/web_identity.h"

#include <memory>

#include "core/base/futures.h"
#include "core/google/google_auth_helper.h"
#include "core/google/google_config.h"
#include "core/google/id_token_verifier.h"

namespace {

// One verifier while the key address and client id stay the same, so the key set is fetched
// once and kept, not fetched for every page.
IdTokenVerifier& verifier() {
  static std::unique_ptr<IdTokenVerifier> cached;
  static QUrl url;
  static QString client;
  if (!cached || url != GoogleConfig::jwksEndpoint() || client != GoogleConfig::clientId()) {
    url = GoogleConfig::jwksEndpoint();
    client = GoogleConfig::clientId();
    cached = std::make_unique<IdTokenVerifier>(IdTokenVerifier::forThisApp());
  }
  return *cached;
}

}  // namespace

QFuture<QString> WebIdentity::ownIdToken() { return GoogleAuthHelper::getIdToken(); }

QFuture<bool> WebIdentity::isSameAccount(const QString& token) {
  if (token.isEmpty() || token.count(QLatin1Char('.')) != 2) return Futures::ready(false);
  return verifier()
      .verify(token)
      .then([](const IdTokenClaims& claims) {
        return ownIdToken().then([sub = claims.subject](const QString& own) {
          const QString ownSub = IdTokenVerifier::unverifiedPayload(own).value(QStringLiteral("sub")).toString();
          return !sub.isEmpty() && sub == ownSub;
        });
      })
      .unwrap()
      .onFailed([] { return false; });
}

#include "core/webrtc/web_identity.h"

#include <memory>

#include "core/base/futures.h"
#include "core/google/google_auth_helper.h"
#include "core/google/google_config.h"
#include "core/google/id_token_verifier.h"
#include "core/server/api_config.h"

namespace {

// A page's token is issued to the page, so it names the product's web client as its audience;
// the app's own client id is accepted too.
QStringList pageAudiences() {
  QStringList audiences;
  if (!GoogleConfig::clientId().isEmpty()) audiences << GoogleConfig::clientId();
  for (const QString& id : ApiConfig::webClientIds())
    if (!audiences.contains(id)) audiences << id;
  return audiences;
}

// One verifier while the key address and the audiences stay the same, so the key set is fetched
// once and kept, not fetched for every page.
IdTokenVerifier& verifier() {
  static std::unique_ptr<IdTokenVerifier> cached;
  static QUrl url;
  static QStringList audiences;
  const QStringList wanted = pageAudiences();
  if (!cached || url != GoogleConfig::jwksEndpoint() || audiences != wanted) {
    url = GoogleConfig::jwksEndpoint();
    audiences = wanted;
    cached = std::make_unique<IdTokenVerifier>(url, audiences);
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

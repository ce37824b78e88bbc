#include "core/webrtc/web_identity.h"

#include <stdexcept>

#include "core/base/futures.h"

#if __has_include("core/google/google_auth_helper.h")
#include "core/google/google_auth_helper.h"
#include "core/google/id_token_verifier.h"
#define TAVIO_HAS_GOOGLE_SIGN_IN 1
#endif

QFuture<QString> WebIdentity::ownIdToken() {
#ifdef TAVIO_HAS_GOOGLE_SIGN_IN
  return GoogleAuthHelper::getIdToken();
#else
  return Futures::failedWith<QString>(std::runtime_error("Google sign-in required"));
#endif
}

QFuture<bool> WebIdentity::isSameAccount(const QString& token) {
#ifdef TAVIO_HAS_GOOGLE_SIGN_IN
  if (token.isEmpty() || token.count(QLatin1Char('.')) != 2) return Futures::ready(false);
  return IdTokenVerifier::forThisApp()
      .verify(token)
      .then([](const IdTokenClaims& claims) {
        return ownIdToken().then([sub = claims.subject](const QString& own) {
          const QString ownSub = IdTokenVerifier::unverifiedPayload(own).value(QStringLiteral("sub")).toString();
          return !sub.isEmpty() && sub == ownSub;
        });
      })
      .unwrap()
      .onFailed([] { return false; });
#else
  Q_UNUSED(token);
  return Futures::ready(false);
#endif
}

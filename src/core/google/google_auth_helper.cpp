/*
 * Asks the Windows auth service for an ID token first. Only when it has none does it try a silent
 * sign-in through the calendar service and then ask again. It fails with GoogleAuthError at either
 * step.
 */
#include "core/google/google_auth_helper.h"

#include "core/base/futures.h"
#include "core/google/google_calendar_service.h"
#include "core/google/windows_google_auth_service.h"

QFuture<QString> GoogleAuthHelper::getIdToken() {
  return WindowsGoogleAuthService::getValidIdToken()
      .then([](const std::optional<QString>& token) -> QFuture<QString> {
        if (token && !token->isEmpty()) return Futures::ready(*token);
        return GoogleCalendarService::signInSilently()
            .then([](bool signedIn) -> QFuture<QString> {
              if (!signedIn) return Futures::failedWith<QString>(GoogleAuthError("Google sign-in required"));
              return WindowsGoogleAuthService::getValidIdToken().then([](const std::optional<QString>& t) {
                // Throwing inside the continuation turns the returned future into a failed one.
                if (!t || t->isEmpty()) throw GoogleAuthError("Failed to obtain Google ID token");
                return *t;
              });
            })
            .unwrap();
      })
      .unwrap();
}

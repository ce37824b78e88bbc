#include "core/google/windows_google_auth_service.h"

namespace {
std::optional<QString> gAccessToken;
std::optional<QString> gUserEmail;
}  // namespace

std::optional<QString> WindowsGoogleAuthService::accessToken() { return gAccessToken; }
std::optional<QString> WindowsGoogleAuthService::userEmail() { return gUserEmail; }

void WindowsGoogleAuthService::resetForTest() {
  gAccessToken.reset();
  gUserEmail.reset();
}

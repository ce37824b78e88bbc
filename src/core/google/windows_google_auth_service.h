#pragma once

#include <QString>
#include <optional>

// The Google session of the desktop sign-in: the current access token and the account's
// e-mail address. Both set means the user is signed in to Google.
class WindowsGoogleAuthService {
 public:
  static std::optional<QString> accessToken();
  static std::optional<QString> userEmail();
  static bool isSignedIn() { return accessToken().has_value() && userEmail().has_value(); }

  static void resetForTest();
};

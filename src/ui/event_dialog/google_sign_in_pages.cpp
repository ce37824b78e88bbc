/*
 * Registers a function with the Windows Google sign-in service that fills the headings and hint
 * lines of the browser's result pages from localized strings.
 */
#include "ui/event_dialog/google_sign_in_pages.h"

#include "core/google/windows_google_auth_service.h"
#include "ui/l10n/app_localizations.h"

void GoogleSignInPages::install() {
  WindowsGoogleAuthService::setCallbackPageTexts([] {
    // Looked up on every call, so the texts follow the language in effect at that moment.
    const AppLocalizations& t = AppLocalizations::of();
    GoogleCallbackPageTexts texts;
    texts.successHeading = t.loginSuccessful();
    texts.successLine = t.loginSuccessfulHint();
    texts.failureHeading = t.loginFailed();
    texts.failureLine = t.loginFailedHint();
    texts.invalidHeading = t.loginInvalidRequest();
    return texts;
  });
}

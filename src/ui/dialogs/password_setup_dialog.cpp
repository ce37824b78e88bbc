/*
 * Builds the first-time password dialog: a prompt note, the password and confirmation fields and a
 * warning note, added in that order to the base's content column. Enter in the confirmation field
 * or the submit button runs submit(). submit() validates with PasswordRules::checkNew, calls
 * SecurityService::setupPassword and accepts when that future finishes without error; an error is
 * logged, shown, and the buttons come back.
 */
#include "ui/dialogs/password_setup_dialog.h"

#include <QDebug>
#include <QLineEdit>
#include <QPointer>

#include "ui/l10n/app_localizations.h"
#include "core/security/security_service.h"
#include "core/base/futures.h"
#include "ui/dialogs/password_rules.h"
#include "ui/kit/app_theme.h"

PasswordSetupDialog::PasswordSetupDialog(QWidget* parent)
    : PasswordDialogBase(AppLocalizations::of().setSecurityPassword(), AppLocalizations::of().setPassword(), parent) {
  const AppLocalizations& t = AppLocalizations::of();
  const ThemeColors& colors = AppTheme::current();
  addNote(t.passwordSetupPrompt(), colors.onSurfaceVariant);
  password_ = addPasswordField(QStringLiteral("passwordField"), t.enterPassword());
  confirm_ = addPasswordField(QStringLiteral("confirmField"), t.confirmPassword());
  addNote(t.passwordSetupWarning(), colors.error);
  // Only the confirmation field submits on Enter; Enter in the first field does not.
  connect(confirm_, &QLineEdit::returnPressed, this, [this] {
    if (!isLoading()) submit();
  });
  password_->setFocus();
}

void PasswordSetupDialog::submit() {
  const AppLocalizations& t = AppLocalizations::of();
  // Taken as typed: no trimming; the length counts UTF-16 code units.
  const QString p = password_->text();
  if (const auto problem = PasswordRules::checkNew(p, confirm_->text())) {
    setError(PasswordRules::message(*problem, t));
    return;
  }
  setLoading(true);
  QPointer<PasswordSetupDialog> self(this);
  // The continuation goes through the self QPointer, so a dialog deleted before the future
  // finishes is never touched.
  Futures::whenFinished(SecurityService::setupPassword(p), this, [self](std::exception_ptr error) {
    if (!self) return;
    if (error) {
      // The password data could not be stored: say so rather than spin forever.
      qWarning().noquote() << "[PasswordSetupDialog] setupPassword error: " + Futures::describe(error);
      self->setLoading(false);
      self->setError(AppLocalizations::of().passwordOperationFailed());
      return;
    }
    // Loading stays on: accept() closes the dialog and done() empties both fields.
    self->accept();
  });
}

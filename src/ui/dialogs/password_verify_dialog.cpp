/*
 * A single-field password dialog. submit() rejects an empty password locally, then runs
 * recoverWithPassword or verifyPassword depending on isRecovery_. The continuation sorts the
 * result three ways. A thrown error or a future with no result is logged and shown as a failed
 * operation; false shows the incorrect-password error with the text kept; true accepts.
 */
#include "ui/dialogs/password_verify_dialog.h"

#include <QDebug>
#include <QLineEdit>
#include <QPointer>

#include "ui/l10n/app_localizations.h"
#include "core/security/security_service.h"
#include "core/base/futures.h"

PasswordVerifyDialog::PasswordVerifyDialog(bool isRecovery, QWidget* parent)
    : PasswordDialogBase(isRecovery ? AppLocalizations::of().reenterPassword() : AppLocalizations::of().verifyPassword(),
                         AppLocalizations::of().confirm(), parent),
      isRecovery_(isRecovery) {
  password_ = addPasswordField(QStringLiteral("passwordField"), AppLocalizations::of().enterYourPassword());
  connect(password_, &QLineEdit::returnPressed, this, [this] {
    if (!isLoading()) submit();
  });
  password_->setFocus();
}

void PasswordVerifyDialog::submit() {
  const QString p = password_->text();
  if (p.isEmpty()) {
    setError(AppLocalizations::of().pleaseEnterAPassword());
    return;
  }
  setLoading(true);
  QPointer<PasswordVerifyDialog> self(this);
  QFuture<bool> check = isRecovery_ ? SecurityService::recoverWithPassword(p) : SecurityService::verifyPassword(p);
  check.then(this, [self](QFuture<bool> f) {
    if (!self) return;
    std::exception_ptr error;
    try {
      // waitForFinished() rethrows an exception stored in the future; it is captured so the log
      // line can describe it.
      f.waitForFinished();
    } catch (...) {
      error = std::current_exception();
    }
    // A future that finished without any result counts as a failure too, so f.result() below is
    // reached only when a value exists; describe() then gets a null exception_ptr.
    if (error || f.resultCount() == 0) {
      qWarning().noquote() << "[PasswordVerifyDialog] password check error: " + Futures::describe(error);
      self->setLoading(false);
      self->setError(AppLocalizations::of().passwordOperationFailed());
      return;
    }
    if (!f.result()) {
      self->setLoading(false);
      self->setError(AppLocalizations::of().incorrectPassword());
      return;
    }
    self->accept();
  });
}

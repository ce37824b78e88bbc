/*
 * Builds the three-field password change dialog on PasswordDialogBase and runs the change through
 * the `change_` callable. ask() creates a self-deleting dialog over the anchor's window and shows
 * it through OutsideTapCloser. submit() checks the fields with PasswordRules, switches to loading,
 * calls `change_` and handles its QFuture in this dialog's context. True accepts, which fires the
 * `changed` callback connected in ask(); false shows the wrong-password error and keeps what was
 * typed; an exception or cancellation goes to failed().
 */
#include "ui/dialogs/password_change_dialog.h"

#include <QDebug>
#include <QLineEdit>
#include <QPointer>

#include "core/security/security_service.h"
#include "ui/dialogs/outside_tap_closer.h"
#include "ui/dialogs/password_rules.h"
#include "ui/l10n/app_localizations.h"

PasswordChangeDialog::PasswordChangeDialog(QWidget* parent, Change change)
    : PasswordDialogBase(AppLocalizations::of().changePassword(), AppLocalizations::of().save(), parent),
      change_(change ? std::move(change) : Change(&SecurityService::changePassword)) {
  setObjectName(QStringLiteral("passwordChangeDialog"));
  setTitleIconVisible(false);
  // Escape or an outside press may close the dialog while the change runs. When ask() opened it,
  // closing deletes it, and the continuations' QPointer checks then drop the result.
  setClosableWhileLoading(true);
  const AppLocalizations& t = AppLocalizations::of();
  current_ = addPasswordField(QStringLiteral("currentField"), t.currentPassword());
  new_ = addPasswordField(QStringLiteral("newField"), t.newPassword());
  confirm_ = addPasswordField(QStringLiteral("confirmField"), t.confirmNewPassword());
  current_->setFocus();
}

PasswordChangeDialog* PasswordChangeDialog::ask(QWidget* anchor, std::function<void()> changed, Change change) {
  auto* dialog = new PasswordChangeDialog(anchor ? anchor->window() : nullptr, std::move(change));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // The anchor is held weakly: if it is destroyed before the change succeeds, `changed` is not
  // called even though the dialog accepts.
  QPointer<QWidget> owner(anchor);
  connect(dialog, &QDialog::accepted, dialog, [owner, changed = std::move(changed)] {
    if (owner && changed) changed();
  });
  OutsideTapCloser::open(dialog);
  // Focus is set again once the dialog has been shown, so the current-password field has it when
  // the dialog appears.
  dialog->current_->setFocus();
  return dialog;
}

void PasswordChangeDialog::submit() {
  const AppLocalizations& t = AppLocalizations::of(this);
  // Taken as typed: never trimmed.
  const QString current = current_->text();
  const QString next = new_->text();
  // Example: current "abc", new "ab", confirmation "ab" gives tooShort (2 < 4), and the service is
  // never called.
  if (const auto problem = PasswordRules::checkChange(current, next, confirm_->text())) {
    setError(PasswordRules::message(*problem, t));
    return;
  }
  setError({});
  setLoading(true);
  QFuture<bool> running;
  // A synchronous throw from the Change is caught here, before any continuation exists, and
  // failed() turns loading off again.
  try {
    running = change_(current, next);
  } catch (const std::exception& e) {
    failed(QString::fromUtf8(e.what()));
    return;
  }
  QPointer<PasswordChangeDialog> self(this);
  running.then(this, [self](QFuture<bool> f) {
    if (!self) return;
    bool ok = false;
    try {
      // result() rethrows an exception stored in the future; the two catch blocks send it to
      // failed().
      ok = f.result();
    } catch (const std::exception& e) {
      self->failed(QString::fromUtf8(e.what()));
      return;
    } catch (...) {
      self->failed(QStringLiteral("unknown error"));
      return;
    }
    // A wrong current password leaves the fields as typed, since done() is not reached and nothing
    // clears them.
    if (!ok) {
      self->setLoading(false);
      self->setError(AppLocalizations::of(self).currentPasswordIsIncorrect());
      return;
    }
    self->setLoading(false);
    // accept() runs PasswordDialogBase::done, which empties every field, and then emits accepted
    // for the callback in ask().
    self->accept();
  }).onCanceled(this, [self] {
    if (self) self->failed(QStringLiteral("cancelled"));
  });
}

// The change could not be made: the reason goes to the log, the user gets the error line and the
// buttons back.
void PasswordChangeDialog::failed(const QString& why) {
  qWarning().noquote() << "[PasswordChangeDialog] the password change failed:" << why;
  setLoading(false);
  setError(AppLocalizations::of(this).passwordOperationFailed());
}

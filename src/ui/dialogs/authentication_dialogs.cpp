/*
 * Wires SecurityService's authentication hooks to the password set-up and verify dialogs and to a
 * LocalAuthentication backend. run() turns a self-deleting dialog into a QFuture<bool>. The future
 * is true only when the dialog finished as accepted. It is false on rejection or when the dialog
 * is destroyed without finishing.
 */
#include "ui/dialogs/authentication_dialogs.h"

#include <QPromise>
#include <QWidget>

#include "ui/l10n/app_localizations.h"
#include "core/security/security_service.h"
#include "ui/dialogs/password_setup_dialog.h"
#include "ui/dialogs/password_verify_dialog.h"

namespace {

QWidget* windowOf(QObject* context) {
  auto* w = qobject_cast<QWidget*>(context);
  return w ? w->window() : nullptr;
}

// Both `finished` and `destroyed` can fire for one dialog, because `destroyed` follows `finished`
// under WA_DeleteOnClose. The shared `done` flag lets only the first of them add a result and
// finish the promise.
QFuture<bool> run(QDialog* dialog) {
  auto promise = std::make_shared<QPromise<bool>>();
  promise->start();
  auto done = std::make_shared<bool>(false);
  auto finish = [promise, done](bool ok) {
    if (*done) return;
    *done = true;
    promise->addResult(ok);
    promise->finish();
  };
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // With a parent window the dialog blocks only that window; without one it blocks the whole
  // application.
  dialog->setWindowModality(dialog->parentWidget() ? Qt::WindowModal : Qt::ApplicationModal);
  QObject::connect(dialog, &QDialog::finished, dialog, [finish](int r) { finish(r == QDialog::Accepted); });
  QObject::connect(dialog, &QObject::destroyed, [finish] { finish(false); });
  dialog->open();
  return promise->future();
}

}  // namespace

QFuture<bool> AuthenticationDialogs::showSetupDialog(QObject* context) {
  return run(new PasswordSetupDialog(windowOf(context)));
}

QFuture<bool> AuthenticationDialogs::showVerifyDialog(QObject* context, bool isRecovery) {
  return run(new PasswordVerifyDialog(isRecovery, windowOf(context)));
}

void AuthenticationDialogs::install(std::shared_ptr<LocalAuthentication> local) {
  // A null backend is replaced by the unavailable one, so the hook lambdas below never dereference
  // null.
  if (!local) local = LocalAuthentication::unavailable();
  AuthenticationHooks hooks;
  hooks.showSetupDialog = &AuthenticationDialogs::showSetupDialog;
  hooks.showVerifyDialog = &AuthenticationDialogs::showVerifyDialog;
  hooks.canCheckBiometrics = [local] { return local->canCheckBiometrics(); };
  hooks.isDeviceSupported = [local] { return local->isDeviceSupported(); };
  hooks.authenticateLocally = [local](const QString& reason) { return local->authenticate(reason); };
  hooks.authenticationReason = [] { return AppLocalizations::of().authenticationReason(); };
  SecurityService::setAuthenticationHooks(std::move(hooks));
}

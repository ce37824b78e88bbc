#pragma once

#include <QFuture>
#include <QObject>
#include <QString>
#include <functional>

// What `SecurityService::authenticate` needs from the views and the platform. The password
// dialogs live with the views, which install them at start; the local user authentication
// (biometrics or the system sign-in) is a provider that reports "unavailable" where the platform
// has none. A hook left empty counts as "no" (a dialog that closed without a result).
struct AuthenticationHooks {
  // The set-up dialog; true once a password was set up and the key is loaded.
  std::function<QFuture<bool>(QObject* context)> showSetupDialog;
  // The verify dialog; with isRecovery the entered password is taken with recoverWithPassword.
  std::function<QFuture<bool>(QObject* context, bool isRecovery)> showVerifyDialog;

  // Local user authentication: the two availability questions, asked in this order, and the
  // request itself with the reason text of the current language.
  std::function<QFuture<bool>()> canCheckBiometrics;
  std::function<QFuture<bool>()> isDeviceSupported;
  std::function<QFuture<bool>(const QString& reason)> authenticateLocally;
  // The text `authenticationReason` of the current language.
  std::function<QString()> authenticationReason;
};

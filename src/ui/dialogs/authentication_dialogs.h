#pragma once

#include <QFuture>
#include <QObject>
#include <memory>

#include "core/security/local_authentication.h"

// Connects SecurityService::authenticate to the views: the password set-up and verify dialogs and
// the platform's local authentication. install() is called once at start.
class AuthenticationDialogs {
 public:
  AuthenticationDialogs() = delete;

  static void install(std::shared_ptr<LocalAuthentication> local = LocalAuthentication::platform());

  // Show the dialog window-modal over the window of `context` (a widget; otherwise app-modal);
  // complete with true when it closed after its work succeeded, false otherwise (also when the
  // dialog went away with its window).
  static QFuture<bool> showSetupDialog(QObject* context);
  static QFuture<bool> showVerifyDialog(QObject* context, bool isRecovery);
};

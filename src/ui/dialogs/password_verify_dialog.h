#pragma once

#include "ui/dialogs/password_dialog_base.h"

class QLineEdit;

// Asks for the security password. With `isRecovery` (key state recovery) the password is taken
// with SecurityService::recoverWithPassword, which loads the key; otherwise it is only checked
// with SecurityService::verifyPassword. Closes with true (accepted) on a fitting password; a wrong
// one keeps the dialog open with "Incorrect password" and the typed text in place.
class PasswordVerifyDialog : public PasswordDialogBase {
  Q_OBJECT
 public:
  explicit PasswordVerifyDialog(bool isRecovery = false, QWidget* parent = nullptr);

  bool isRecovery() const { return isRecovery_; }
  QLineEdit* passwordField() const { return password_; }

 protected:
  void submit() override;

 private:
  bool isRecovery_;
  QLineEdit* password_ = nullptr;
};

#pragma once

#include "ui/dialogs/password_dialog_base.h"

class QLineEdit;

// Sets the security password up (key state virgin): the password, its confirmation and the
// warning that it cannot be recovered. Closes with true (accepted) once
// SecurityService::setupPassword has loaded the new key.
class PasswordSetupDialog : public PasswordDialogBase {
  Q_OBJECT
 public:
  explicit PasswordSetupDialog(QWidget* parent = nullptr);

  QLineEdit* passwordField() const { return password_; }
  QLineEdit* confirmField() const { return confirm_; }

 protected:
  void submit() override;

 private:
  QLineEdit* password_ = nullptr;
  QLineEdit* confirm_ = nullptr;
};

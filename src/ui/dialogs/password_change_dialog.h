#pragma once

#include <QFuture>
#include <functional>

#include "ui/dialogs/password_dialog_base.h"

class QLineEdit;

// Changes the security password (key loaded, state ready): the current password, the new one and
// its confirmation. Only the Save button submits. A press outside or Escape closes it like Cancel,
// also while the change runs (the change then runs on to its end). A wrong current password keeps
// the dialog open with what was typed; a failed change leaves the running state with an error.
class PasswordChangeDialog : public PasswordDialogBase {
  Q_OBJECT
 public:
  // The change itself: true when done, false for a wrong current password.
  using Change = std::function<QFuture<bool>(const QString& current, const QString& next)>;

  // `change` defaults to SecurityService::changePassword.
  explicit PasswordChangeDialog(QWidget* parent = nullptr, Change change = {});

  // Opens the dialog over `anchor`'s window; `changed` runs after a successful change when the
  // dialog and `anchor` are both still there.
  static PasswordChangeDialog* ask(QWidget* anchor, std::function<void()> changed, Change change = {});

  QLineEdit* currentField() const { return current_; }
  QLineEdit* newField() const { return new_; }
  QLineEdit* confirmField() const { return confirm_; }

 protected:
  void submit() override;

 private:
  void failed(const QString& why);

  Change change_;
  QLineEdit* current_ = nullptr;
  QLineEdit* new_ = nullptr;
  QLineEdit* confirm_ = nullptr;
};

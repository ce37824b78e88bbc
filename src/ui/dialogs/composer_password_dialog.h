#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

// The composer's password dialog: sets the first password (set-up mode, state virgin) or takes the
// existing one again after the secure storage lost the key (recovery mode). Modal; a click outside
// does not close it, and neither Escape nor Cancel does while an operation runs. Only the submit
// button submits (Enter in a field does not).
class ComposerPasswordDialog : public QDialog {
  Q_OBJECT
 public:
  explicit ComposerPasswordDialog(bool isRecovery, QWidget* parent = nullptr);

  // Opens the dialog over `parent` and calls `done` with true only when it closed after the
  // password was set or recovered. `done` is not called when `parent` goes away first.
  static ComposerPasswordDialog* ask(QWidget* parent, bool isRecovery, std::function<void(bool)> done);

  bool isRecovery() const { return isRecovery_; }
  const std::optional<QString>& errorText() const { return errorText_; }
  bool isLoading() const { return isLoading_; }

  QLineEdit* passwordField() const { return password_; }
  QLineEdit* confirmField() const { return confirm_; }  // nullptr in recovery mode
  QPushButton* submitButton() const { return submit_; }
  QPushButton* cancelButton() const { return cancel_; }

  void submit();

 public slots:
  void reject() override;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void setError(std::optional<QString> text);
  void setLoading(bool loading);
  void retranslate();
  void operationFailed(const QString& why);

  const bool isRecovery_;
  std::optional<QString> errorText_;
  bool isLoading_ = false;

  QLabel* titleIcon_ = nullptr;
  QLabel* title_ = nullptr;
  QLabel* subtitle_ = nullptr;
  QWidget* warningBox_ = nullptr;
  QLabel* warningIcon_ = nullptr;
  QLabel* warning_ = nullptr;
  QLineEdit* password_ = nullptr;
  QLineEdit* confirm_ = nullptr;
  QLabel* error_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* submit_ = nullptr;
  QWidget* spinner_ = nullptr;
};

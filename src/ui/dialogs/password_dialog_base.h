#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// What the password dialogs share: a title row with a lock, password fields whose characters show
// as "•", a red error line that typing removes, and Cancel plus a submit button that, while the
// dialog is loading, are both disabled, the submit button showing a small progress ring for its
// label. Cancel and Escape close it with false (rejected); by default not while it is loading.
// The fields are emptied when the dialog closes.
class PasswordDialogBase : public QDialog {
  Q_OBJECT
 public:
  QPushButton* cancelButton() const { return cancel_; }
  QPushButton* submitButton() const { return submit_; }
  QLabel* errorLabel() const { return error_; }
  bool isLoading() const { return loading_; }
  // The error text shown, empty when none.
  QString errorText() const;

  void done(int result) override;
  // Ignored while loading (unless closable while loading): a running set-up or check finishes and
  // closes the dialog itself.
  void reject() override;

 protected:
  PasswordDialogBase(const QString& title, const QString& submitLabel, QWidget* parent);

  // The content column between the title and the error line.
  QVBoxLayout* content() const { return content_; }
  QLineEdit* addPasswordField(const QString& objectName, const QString& hint);
  QLabel* addNote(const QString& text, const QColor& color);

  void setError(const QString& text);
  void setLoading(bool loading);
  void setTitleIconVisible(bool visible);
  // Escape and a press outside close the dialog also while its operation runs (which then runs on
  // to its end unseen).
  void setClosableWhileLoading(bool closable) { closableWhileLoading_ = closable; }

  // Enter in a field that submits; ignored while loading.
  virtual void submit() = 0;

 private:
  QVBoxLayout* content_ = nullptr;
  QLabel* error_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* submit_ = nullptr;
  QLabel* titleIcon_ = nullptr;
  QWidget* progress_ = nullptr;
  QString submitLabel_;
  bool loading_ = false;
  bool closableWhileLoading_ = false;
};

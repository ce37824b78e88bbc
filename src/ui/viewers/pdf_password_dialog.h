#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

// Asks for the password of a protected PDF: "Enter Password", one obscured field (focused), Cancel
// and Confirm. Confirm and Enter accept with the field's text (which may be empty: the viewer
// treats an empty answer as a cancel); Cancel and Escape reject. A click outside does nothing.
class PdfPasswordDialog : public QDialog {
  Q_OBJECT
 public:
  explicit PdfPasswordDialog(QWidget* parent = nullptr);
  ~PdfPasswordDialog() override;

  QString password() const;
  QLineEdit* field() const { return field_; }
  QPushButton* confirmButton() const { return confirm_; }
  QPushButton* cancelButton() const { return cancel_; }

 private:
  QLineEdit* field_;
  QPushButton* cancel_;
  QPushButton* confirm_;
};

#pragma once

#include <QDialog>
#include <QFuture>
#include <QString>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

// Asks for the file name of a download. Modal over `context`'s window; the field starts with
// `suggestedName`, all selected and focused, and `extension` is shown after it. The answer is the
// field's text with surrounding blanks removed when the user presses Save or Enter on a name that
// is not blank (a blank name keeps the dialog open), and none when cancelled or dismissed. The
// dialog touches no file and does not append the extension.
QFuture<std::optional<QString>> showDownloadNameDialog(QWidget* context, const QString& suggestedName,
                                                       const QString& extension);

class DownloadNameDialog : public QDialog {
  Q_OBJECT
 public:
  DownloadNameDialog(const QString& suggestedName, const QString& extension, QWidget* parent = nullptr);

  // The confirmed name; none until Save/Enter accepted a non-blank name.
  const std::optional<QString>& chosenName() const { return chosen_; }

  QLineEdit* nameField() const { return field_; }
  QLabel* extensionLabel() const { return extension_; }
  QPushButton* saveButton() const { return save_; }
  QPushButton* cancelButton() const { return cancel_; }

 private:
  void onConfirm();

  QLineEdit* field_;
  QLabel* extension_;
  QPushButton* cancel_;
  QPushButton* save_;
  std::optional<QString> chosen_;
};

#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;

// A question with two text buttons: Cancel answers no, the confirm button yes; a press outside
// the dialog or Escape closes it with no answer. Title and text are shown as plain text.
class ConfirmDialog : public QDialog {
  Q_OBJECT
 public:
  ConfirmDialog(const QString& title, const QString& text, const QString& confirmLabel, QWidget* parent);

  // Opens the dialog over `anchor`'s window. `answer` gets true for the confirm button, false for
  // Cancel, and is not called when the dialog is dismissed otherwise or `anchor` is gone by then.
  static ConfirmDialog* ask(QWidget* anchor, const QString& title, const QString& text, const QString& confirmLabel,
                            std::function<void(bool)> answer);

  QLabel* titleLabel() const { return title_; }
  QLabel* textLabel() const { return text_; }
  QPushButton* cancelButton() const { return cancel_; }
  QPushButton* confirmButton() const { return confirm_; }

  // Set when a button was pressed: true for the confirm button.
  std::optional<bool> answer() const { return answer_; }

 private:
  QLabel* title_;
  QLabel* text_;
  QPushButton* cancel_;
  QPushButton* confirm_;
  std::optional<bool> answer_;
};

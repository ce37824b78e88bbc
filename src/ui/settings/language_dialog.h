#pragma once

#include <QDialog>
#include <QList>
#include <functional>
#include <optional>

class QAbstractButton;

// "Select Language": the system default (no language), "한국어" ("ko") and "English" ("en"),
// the current choice with a check mark. No buttons; a press outside closes it without a change.
// Choosing an option switches the app's language at once, stores the code (none deletes the
// setting "locale") and closes the dialog.
class LanguageDialog : public QDialog {
  Q_OBJECT
 public:
  struct Option {
    QString label;
    std::optional<QString> code;
  };

  explicit LanguageDialog(QWidget* parent = nullptr);

  // Opens the dialog over `anchor`'s window; `chosen` runs after a choice while `anchor` exists.
  static LanguageDialog* ask(QWidget* anchor, std::function<void()> chosen);

  // The three options in their order, labelled in the language in effect.
  static QList<Option> options();
  QList<QAbstractButton*> optionRows() const { return rows_; }

  void choose(const std::optional<QString>& code);

 private:
  QList<QAbstractButton*> rows_;
};

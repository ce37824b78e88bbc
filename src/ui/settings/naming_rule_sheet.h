#pragma once

#include <QList>
#include <QString>
#include <functional>

#include "ui/kit/bottom_sheet.h"

class QAbstractButton;
class QLineEdit;

// The sheet in which the download naming rule is chosen: date-based, original file name or a
// custom prefix (with its field while chosen). Each tap stores the rule at once and the sheet
// stays open; the prefix is stored trimmed on every edit, and only when it is not empty. A press
// outside or Escape closes it.
class NamingRuleSheet : public BottomSheet {
  Q_OBJECT
 public:
  NamingRuleSheet(QWidget* host, const QString& initialRule, std::function<void()> onChanged);

  // Opens the sheet along the bottom of the host's window.
  void openOver();

  const QString& selectedRule() const { return selectedRule_; }
  QList<QAbstractButton*> options() const { return options_; }
  QLineEdit* prefixField() const { return prefix_; }
  // The example under the custom option.
  QString customExample() const;

  void selectRule(const QString& rule);

 private:
  void onPrefixEdited(const QString& text);
  void refresh();

  QString selectedRule_;
  std::function<void()> onChanged_;
  QList<QAbstractButton*> options_;
  QLineEdit* prefix_ = nullptr;
};

#pragma once

#include <QSet>

#include "ui/settings/settings_panel.h"

class AppLocalizations;

// The Info panel: the security FAQ (four entries that expand on a tap), the usage-guide
// placeholder and the bug-report row.
class InfoPanel : public SettingsPanel {
  Q_OBJECT
 public:
  struct FaqEntry {
    QString (AppLocalizations::*question)() const;
    QString (AppLocalizations::*answer)() const;
  };
  static const FaqEntry kFaq[4];

  explicit InfoPanel(OptionsScreen* page);

  bool isExpanded(int entry) const { return expanded_.contains(entry); }
  void toggle(int entry);
  void launchBugReport();

 protected:
  void build(QVBoxLayout* column) override;

 private:
  QSet<int> expanded_;
};

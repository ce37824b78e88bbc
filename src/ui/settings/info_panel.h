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
    // Plain functions rather than member pointers: calling a member pointer picked from an
    // array trips the sanitizer build's bounds check.
    QString (*question)(const AppLocalizations&);
    QString (*answer)(const AppLocalizations&);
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

#pragma once

#include <QString>
#include <optional>

#include "core/security/security_state.h"
#include "ui/kit/icons/icons.h"
#include "ui/settings/settings_panel.h"

class AppLocalizations;

// The More panel: the language, the switches of automatic securing of sensitive data, the
// security password row, the app cache, the open-source licences and the legal pages.
class MorePanel : public SettingsPanel {
  Q_OBJECT
 public:
  // One detection switch, in the panel's order (not the detector's priority).
  struct DetectionSwitch {
    const char* category;  // the settings name: "sensitive_" + category
    QString (AppLocalizations::*label)() const;
  };
  static const DetectionSwitch kDetectionSwitches[5];

  // What the security row offers for a key state.
  enum class SecurityAction { setUp, reenter, change };
  struct SecurityRow {
    SecurityAction action;
    QString title;
    QString subtitle;
  };
  static SecurityRow securityRow(SecurityState state, const AppLocalizations& texts);

  // The language row's subtitle: `systemDefault` without a language, "한국어" for "ko", "English"
  // for anything else.
  static QString languageSubtitle(const std::optional<QString>& code, const AppLocalizations& texts);

  // The legal pages (product settings).
  static QString privacyPolicyUrl();
  static QString termsOfServiceUrl();

  explicit MorePanel(OptionsScreen* page);

  // The actions of the rows (public for tests).
  void openLanguageDialog();
  void toggleDetection(const QString& category, bool on);
  void openSecurityDialog();
  void clearAppCache();
  void openLicences();

 protected:
  void build(QVBoxLayout* column) override;
};

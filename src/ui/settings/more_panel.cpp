/*
 * Builds the More panel as a column of section headers, switch rows and tiles, and runs each row's
 * action. build() reads the language, the stored detection switches and the security state from
 * the services at every page rebuild, so the panel keeps no state of its own. Row actions write
 * through the services or open dialogs, then ask the owning page to rebuild so the column shows
 * what is stored. Callbacks that can outlive the click hold the page through a QPointer and do
 * nothing once it is gone.
 */
#include "ui/settings/more_panel.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "core/base/futures.h"
#include "core/platform/app_temp_directory.h"
#include "core/security/security_service.h"
#include "core/store/boxwell_service.h"
#include "ui/cards/memo_text_view.h"
#include "ui/dialogs/composer_password_dialog.h"
#include "ui/dialogs/confirm_dialog.h"
#include "ui/dialogs/password_change_dialog.h"
#include "ui/kit/app_shell.h"
#include "ui/kit/navigator.h"
#include "ui/l10n/app_localizations.h"
#include "ui/settings/language_dialog.h"
#include "ui/settings/licences_screen.h"
#include "ui/settings/options_screen.h"
#include "ui/settings/settings_rows.h"

using Icon = Icons::Name;

// Each category string becomes part of its switch's object name and is the key passed to the
// detection get and set calls, so changing one changes which stored setting that switch uses; the
// label pointers are called on the current texts at each build.
const MorePanel::DetectionSwitch MorePanel::kDetectionSwitches[5] = {
    {"nationalId", &AppLocalizations::nationalId},   {"cardNumber", &AppLocalizations::cardNumber},
    {"bankAccount", &AppLocalizations::bankAccount}, {"phone", &AppLocalizations::phoneNumber},
    {"email", &AppLocalizations::emailAddress},
};

// Ready offers change, recovery offers re-entry, and virgin, like any value not listed, leaves the
// switch and falls through to set-up.
MorePanel::SecurityRow MorePanel::securityRow(SecurityState state, const AppLocalizations& t) {
  switch (state) {
    case SecurityState::ready:
      return {SecurityAction::change, t.changePassword(), t.changeYourEncryptionPassword()};
    case SecurityState::recovery:
      // Password data exists but its key is not loaded here: setting up a new password would
      // replace the salt and verifier and lock every secured memo, so the row offers re-entry.
      return {SecurityAction::reenter, t.reenterPassword(), t.reenterPasswordSubtitle()};
    case SecurityState::virgin:
      break;
  }
  return {SecurityAction::setUp, t.setPassword(), t.setPasswordSubtitle()};
}

// Only a missing code gives the system default text; any set code other than "ko" shows English,
// so an unknown stored code still gets a name.
QString MorePanel::languageSubtitle(const std::optional<QString>& code, const AppLocalizations& t) {
  if (!code) return t.systemDefault();
  if (*code == QLatin1String("ko")) return QStringLiteral("한국어");
  return QStringLiteral("English");
}

QString MorePanel::privacyPolicyUrl() { return QStringLiteral("https://tavio.app/docs/tavio-privacy-policy"); }
QString MorePanel::termsOfServiceUrl() { return QStringLiteral("https://tavio.app/docs/tavio-terms-of-service"); }

MorePanel::MorePanel(OptionsScreen* page) : SettingsPanel(page) {
  setObjectName(QStringLiteral("morePanel"));
  // Sync can bring another device's password data while the page is open.
  connect(&SecurityService::stateNotifier(), &ObservableBase::changed, this, [this] { this->page()->rebuild(); });
}

void MorePanel::build(QVBoxLayout* column) {
  const AppLocalizations& t = AppLocalizations::of(this);
  QWidget* host = column->parentWidget();
  // Gives each added widget an object name so the tiles can be found by name; section headers are
  // added unnamed.
  auto add = [&](QWidget* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    column->addWidget(w);
  };

  column->addWidget(OptionsScreen::sectionHeader(t.languageTitle(), host));
  add(OptionsScreen::buildSettingsTile(Icon::globe, t.languageTitle(),
                                       languageSubtitle(AppShell::localeNotifier().value(), t),
                                       [this] { openLanguageDialog(); }, host),
      "languageTile");

  column->addWidget(OptionsScreen::sectionHeader(t.sensitiveInfoDetection(), host));
  // One switch row per table entry, in table order; a click stores the new value under its
  // category and the page then rebuilds from storage.
  for (const DetectionSwitch& s : kDetectionSwitches) {
    const QString category = QString::fromLatin1(s.category);
    auto* row = new SettingsSwitchRow((t.*s.label)(), BoxwellService::getSensitiveDetection(category), host);
    row->setObjectName(QStringLiteral("switch_") + category);
    connect(row, &QAbstractButton::clicked, this, [this, category](bool on) { toggleDetection(category, on); });
    column->addWidget(row);
  }

  column->addWidget(OptionsScreen::sectionHeader(t.security(), host));
  // The closed lock appears only for the change action; set-up and re-entry both show the open
  // lock.
  const SecurityRow security = securityRow(SecurityService::state(), t);
  add(OptionsScreen::buildSettingsTile(security.action == SecurityAction::change ? Icon::lockOutline : Icon::lockOpen,
                                       security.title, security.subtitle, [this] { openSecurityDialog(); }, host),
      "securityTile");

  column->addWidget(OptionsScreen::sectionHeader(t.appInfo(), host));
  add(OptionsScreen::buildSettingsTile(Icon::cleaning, t.clearAppCache(), t.deleteTemporaryData(),
                                       [this] { clearAppCache(); }, host),
      "clearCacheTile");
  add(OptionsScreen::buildSettingsTile(Icon::article, t.openSourceLicenses(), t.libraryInformation(),
                                       [this] { openLicences(); }, host),
      "licencesTile");

  column->addWidget(OptionsScreen::sectionHeader(t.legal(), host));
  add(OptionsScreen::buildSettingsTile(Icon::policy, t.privacyPolicy(), std::nullopt,
                                       [] { MemoTextView::launchUrl(privacyPolicyUrl()); }, host),
      "privacyTile");
  add(OptionsScreen::buildSettingsTile(Icon::gavel, t.termsOfService(), std::nullopt,
                                       [] { MemoTextView::launchUrl(termsOfServiceUrl()); }, host),
      "termsTile");
}

void MorePanel::openLanguageDialog() {
  // The language dialog can finish after the page has closed; the QPointer then turns the rebuild
  // into a no-op.
  QPointer<OptionsScreen> owner(page());
  LanguageDialog::ask(this, [owner] {
    if (owner) owner->rebuild();
  });
}

void MorePanel::toggleDetection(const QString& category, bool on) {
  // A failed write is shown on the page with the exception text instead of leaving the click
  // handler.
  try {
    BoxwellService::setSensitiveDetection(category, on);
  } catch (const std::exception& e) {
    page()->showMessage(AppLocalizations::of(this).saveFailed(QString::fromUtf8(e.what())));
  }
  // Shows what is stored, whichever way the write went.
  page()->rebuild();
}

void MorePanel::openSecurityDialog() {
  QPointer<OptionsScreen> owner(page());
  // The state is read again now: it may have changed since the row was drawn.
  switch (securityRow(SecurityService::state(), AppLocalizations::of(this)).action) {
    // Set-up and re-entry open the same dialog, told apart by the boolean passed (false here, true
    // below); only set-up shows a success message, and only when the dialog reports done.
    case SecurityAction::setUp:
      ComposerPasswordDialog::ask(this, false, [owner](bool done) {
        if (!owner) return;
        owner->rebuild();
        if (done) owner->showMessage(AppLocalizations::of(owner).passwordChangedSuccessfully());
      });
      break;
    case SecurityAction::reenter:
      ComposerPasswordDialog::ask(this, true, [owner](bool) {
        if (owner) owner->rebuild();
      });
      break;
    case SecurityAction::change:
      // This dialog's callback carries no result, so the success message appears every time it is
      // called.
      PasswordChangeDialog::ask(this, [owner] {
        if (!owner) return;
        owner->rebuild();
        owner->showMessage(AppLocalizations::of(owner).passwordChangedSuccessfully());
      });
      break;
  }
}

void MorePanel::clearAppCache() {
  const AppLocalizations& t = AppLocalizations::of(this);
  // AppTempDirectory::clear() runs only after a yes, and the boolean its future yields picks the
  // cleared or failed message.
  page()->confirmThenRun(this, t.clearAppCache(), t.clearAppCacheConfirm(), [] { return AppTempDirectory::clear(); },
                         &AppLocalizations::cacheCleared, &AppLocalizations::failedToDeleteCache);
}

void MorePanel::openLicences() {
  // With no navigator above the panel nothing opens; otherwise the licences screen is pushed as a
  // new page.
  if (Navigator* nav = Navigator::of(this)) nav->push(new LicencesScreen());
}

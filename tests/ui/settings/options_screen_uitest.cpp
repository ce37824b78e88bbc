// test-main: widgets
#include "ui/settings/options_screen.h"
#include "ui/settings/settings_page_host.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

#include "core/platform/app_temp_directory.h"
#include "core/security/security_service.h"
#include "core/store/boxwell_service.h"
#include "core/store/secure_store.h"
#include "support/fresh_state.h"
#include "support/future_wait.h"
#include "ui/cards/memo_text_view.h"
#include "ui/dialogs/composer_password_dialog.h"
#include "ui/dialogs/confirm_dialog.h"
#include "ui/dialogs/password_change_dialog.h"
#include "ui/kit/app_shell.h"
#include "ui/kit/message_bar.h"
#include "ui/kit/navigator.h"
#include "ui/l10n/app_localizations.h"
#include "ui/settings/info_panel.h"
#include "ui/settings/language_dialog.h"
#include "ui/settings/licences_screen.h"
#include "ui/settings/more_panel.h"
#include "ui/settings/settings_panel.h"
#include "ui/settings/settings_rows.h"
#include "support/memory_secure_store.h"

namespace {

// Each test gets a fresh store in its own temporary folder and an initialised SecurityService.
// TearDown puts back the temporary-folder path and the URL opener that some tests replace.
class OptionsScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    FreshState::englishShell(true);
    ASSERT_TRUE(FreshState::open(dir.path()));
    ASSERT_TRUE(waitForFuture(SecurityService::init()));
  }
  void TearDown() override {
    delete nav;
    deleteOpenDialogs();
    AppTempDirectory::setPathForTest({});
    MemoTextView::setUrlOpener({});
    FreshState::close();
  }

  // Every opening lands on the Account panel; tests select other panels themselves.
  OptionsScreen* openPage() {
    page = pushSettingsPage(nav, OptionsScreen::account, QSize(900, 700));
    return page;
  }
  // Lets a scheduled rebuild run.
  void settle() {
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
  }
  MorePanel* more() { return static_cast<MorePanel*>(page->panel(OptionsScreen::more)); }
  // Finds a named widget inside the content of the panel at that index, or returns null if there
  // is none.
  template <typename W>
  W* inPanel(int panel, const QString& name) {
    return page->panel(panel)->content()->findChild<W*>(name);
  }
  // Returns an empty string when no message bar is visible, so tests can wait for one specific
  // text.
  QString messageText() {
    MessageBar* bar = MessageBar::current(page);
    return bar && bar->isVisible() ? bar->text() : QString();
  }

  QTemporaryDir dir;
  Navigator* nav = nullptr;
  OptionsScreen* page = nullptr;
};

TEST_F(OptionsScreenTest, OpensOnAccountWithTheVersionFooterUnderEveryPanel) {
  struct Case {
    QString language, footer;
  };
  // Runs once per language, setting the locale before the page is built so that its texts use that
  // language.
  for (const Case& c : {Case{"en", "App version 1.4.0"}, Case{"ko", QString::fromUtf8("앱 버전 1.4.0")}}) {
    AppShell::localeNotifier().set(c.language);
    openPage();
    EXPECT_EQ(page->selectedIndex(), OptionsScreen::account);
    EXPECT_TRUE(page->menuItem(OptionsScreen::account)->isSelected());
    // Walks the menu from the last entry to the first, so the last panel shown is the first
    // entry's.
    for (int i = OptionsScreen::kEntryCount - 1; i >= 0; --i) {
      QTest::mouseClick(page->menuItem(i), Qt::LeftButton);
      EXPECT_TRUE(page->panel(i)->isVisible());
      EXPECT_TRUE(page->footer()->isVisible());
      EXPECT_EQ(page->footer()->text(), c.footer);
    }
    // Deleting the Navigator closes the page, so the next openPage builds a new one.
    delete nav;
    nav = nullptr;
    // A new opening starts on Account again, whichever panel was shown last.
    openPage();
    EXPECT_EQ(page->selectedIndex(), OptionsScreen::account);
    EXPECT_TRUE(page->panel(OptionsScreen::account)->isVisible());
    delete nav;
    nav = nullptr;
  }
}

TEST_F(OptionsScreenTest, DetectionSwitchesShowTheStoredValueOrTheDefaultAndStoreATap) {
  // Only cardNumber is stored, and the other four rows show their defaults: nationalId and
  // bankAccount are on by default, phone and email off.
  BoxwellService::setSensitiveDetection(QStringLiteral("cardNumber"), false);
  openPage();
  const QStringList order{"nationalId", "cardNumber", "bankAccount", "phone", "email"};
  const QList<bool> shown{true, false, true, false, false};
  auto* column = page->panel(OptionsScreen::more)->content();
  // The More panel has five switch rows, found in the order they were created.
  QList<SettingsSwitchRow*> rows = column->findChildren<SettingsSwitchRow*>();
  ASSERT_EQ(rows.size(), 5);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(rows[i]->objectName(), "switch_" + order[i]);
    EXPECT_EQ(rows[i]->isChecked(), shown[i]) << order[i].toStdString();
  }
  EXPECT_EQ(rows[3]->text(), "Phone number");

  // The More panel is selected so its rows are visible and take the clicks.
  page->select(OptionsScreen::more);
  QTest::mouseClick(inPanel<SettingsSwitchRow>(OptionsScreen::more, "switch_phone"), Qt::LeftButton);
  settle();
  // Each tap stores the flipped value, turning phone on and nationalId off.
  EXPECT_TRUE(BoxwellService::getSensitiveDetection(QStringLiteral("phone")));
  EXPECT_TRUE(inPanel<SettingsSwitchRow>(OptionsScreen::more, "switch_phone")->isChecked());
  QTest::mouseClick(inPanel<SettingsSwitchRow>(OptionsScreen::more, "switch_nationalId"), Qt::LeftButton);
  settle();
  EXPECT_FALSE(BoxwellService::getSensitiveDetection(QStringLiteral("nationalId")));
}

TEST_F(OptionsScreenTest, LanguageSubtitleNamesTheChoice) {
  const AppLocalizations& t = AppLocalizations::forLanguage(AppLanguage::en);
  struct Case {
    std::optional<QString> code;
    QString subtitle;
  };
  // An unsupported code such as "de" falls back to English, and no code at all means the system
  // default.
  const Case cases[] = {{std::nullopt, "System default"},
                        {"ko", QString::fromUtf8("한국어")},
                        {"en", "English"},
                        {"de", "English"}};
  for (const Case& c : cases) EXPECT_EQ(MorePanel::languageSubtitle(c.code, t), c.subtitle);
}

TEST_F(OptionsScreenTest, ChoosingALanguageSwitchesAtOnceAndStoresIt) {
  openPage();
  page->select(OptionsScreen::more);
  QTest::mouseClick(inPanel<SettingsTile>(OptionsScreen::more, "languageTile"), Qt::LeftButton);
  LanguageDialog* dialog = visibleDialog<LanguageDialog>();
  ASSERT_TRUE(dialog);
  // The rows are, in order, system default, Korean and English.
  ASSERT_EQ(dialog->optionRows().size(), 3);
  EXPECT_TRUE(dialog->optionRows()[2]->property("current").toBool());  // "en" is held

  // A press outside closes it without a change.
  QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(450, 300));
  ASSERT_TRUE(QTest::qWaitFor([] { return !visibleDialog<LanguageDialog>(); }, 2000));
  // Closing without a choice leaves the locale at "en".
  EXPECT_EQ(AppShell::localeNotifier().value(), QStringLiteral("en"));

  QTest::mouseClick(inPanel<SettingsTile>(OptionsScreen::more, "languageTile"), Qt::LeftButton);
  QTest::mouseClick(visibleDialog<LanguageDialog>()->optionRows()[1], Qt::LeftButton);
  // Choosing Korean switches the page's texts at once, as the footer shows, and stores "ko".
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->footer()->text() == QString::fromUtf8("앱 버전 1.4.0"); }, 2000));
  EXPECT_EQ(BoxwellService::getLocale(), QStringLiteral("ko"));
  EXPECT_EQ(inPanel<SettingsTile>(OptionsScreen::more, "languageTile")->subtitle(), QString::fromUtf8("한국어"));

  QTest::mouseClick(inPanel<SettingsTile>(OptionsScreen::more, "languageTile"), Qt::LeftButton);
  // Row 0, the system default, clears both the live locale and the stored setting.
  QTest::mouseClick(visibleDialog<LanguageDialog>()->optionRows()[0], Qt::LeftButton);
  settle();
  EXPECT_EQ(AppShell::localeNotifier().value(), std::nullopt);
  EXPECT_EQ(BoxwellService::getLocale(), std::nullopt);  // the setting is deleted
  // The subtitle is compared with the current localisation's text, because the language now
  // follows the system.
  EXPECT_EQ(inPanel<SettingsTile>(OptionsScreen::more, "languageTile")->subtitle(),
            AppLocalizations::of().systemDefault());
}

TEST_F(OptionsScreenTest, SecurityRowFollowsTheKeyState) {
  const AppLocalizations& t = AppLocalizations::forLanguage(AppLanguage::en);
  struct Case {
    SecurityState state;
    MorePanel::SecurityAction action;
    QString title;
  };
  // The row's action and title follow the security state; recovery offers re-entry instead of
  // set-up.
  const Case cases[] = {
      {SecurityState::virgin, MorePanel::SecurityAction::setUp, "Set Password"},
      {SecurityState::ready, MorePanel::SecurityAction::change, "Change Password"},
      {SecurityState::recovery, MorePanel::SecurityAction::reenter, t.reenterPassword()},
  };
  for (const Case& c : cases) {
    const MorePanel::SecurityRow row = MorePanel::securityRow(c.state, t);
    EXPECT_EQ(row.action, c.action);
    EXPECT_EQ(row.title, c.title);
  }
  EXPECT_EQ(MorePanel::securityRow(SecurityState::ready, t).subtitle, "Change your encryption password");
  EXPECT_EQ(MorePanel::securityRow(SecurityState::virgin, t).subtitle, "Set a password to use security features");
}

// Password data came from another device (state recovery): the row never offers set-up, which
// would replace the salt and verifier. It re-reads the state when tapped.
TEST_F(OptionsScreenTest, InRecoveryTheSecurityRowOffersToReenterThePassword) {
  openPage();
  page->select(OptionsScreen::more);
  // This row is drawn while no password exists yet.
  EXPECT_EQ(inPanel<SettingsTile>(OptionsScreen::more, "securityTile")->title(), "Set Password");

  // After a password is set, the service is reset over a new in-memory secure store and
  // initialised again, which the assert below confirms leaves it in recovery.
  ASSERT_TRUE(waitForFuture(SecurityService::setupPassword(QStringLiteral("first"))));
  SecurityService::resetForTest();
  MemorySecureStore::install();
  SecurityService::setIterationsForTest(1000);
  ASSERT_TRUE(waitForFuture(SecurityService::init()));
  ASSERT_EQ(SecurityService::state(), SecurityState::recovery);
  // The row still drawn from before is tapped: the state now decides.
  more()->openSecurityDialog();
  ComposerPasswordDialog* dialog = visibleDialog<ComposerPasswordDialog>();
  ASSERT_TRUE(dialog);
  EXPECT_TRUE(dialog->isRecovery());
  // Re-entering the original password brings the state to ready, and the row then redraws as
  // Change Password.
  dialog->passwordField()->setText(QStringLiteral("first"));
  dialog->submitButton()->click();
  ASSERT_TRUE(QTest::qWaitFor([] { return SecurityService::state() == SecurityState::ready; }, 5000));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return inPanel<SettingsTile>(OptionsScreen::more, "securityTile")->title() == "Change Password"; }, 2000));
  more()->openSecurityDialog();
  // Once the state is ready, the same call opens the change dialog.
  EXPECT_TRUE(visibleDialog<PasswordChangeDialog>());
}

TEST_F(OptionsScreenTest, SetUpFromTheRowReportsAndTurnsItIntoTheChangeRow) {
  openPage();
  page->select(OptionsScreen::more);
  // With no password yet, the tile opens the set-up dialog, which asks for the password twice.
  QTest::mouseClick(inPanel<SettingsTile>(OptionsScreen::more, "securityTile"), Qt::LeftButton);
  ComposerPasswordDialog* dialog = visibleDialog<ComposerPasswordDialog>();
  ASSERT_TRUE(dialog);
  ASSERT_FALSE(dialog->isRecovery());
  dialog->passwordField()->setText(QStringLiteral("abcd"));
  dialog->confirmField()->setText(QStringLiteral("abcd"));
  dialog->submitButton()->click();
  // Set-up reports with the same message as a change.
  ASSERT_TRUE(QTest::qWaitFor([&] { return messageText() == "Password changed successfully"; }, 5000));
  settle();
  EXPECT_EQ(inPanel<SettingsTile>(OptionsScreen::more, "securityTile")->title(), "Change Password");
}

TEST_F(OptionsScreenTest, ClearAppCacheAsksThenEmptiesOnlyTheAppFolder) {
  QTemporaryDir cache;
  // The cache folder gets a file inside a subfolder, so the test can see whether clearing reaches
  // nested contents.
  ASSERT_TRUE(QDir(cache.path()).mkpath(QStringLiteral("nested")));
  QFile f(cache.filePath(QStringLiteral("nested/setup.exe")));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  AppTempDirectory::setPathForTest(cache.path());
  openPage();
  page->select(OptionsScreen::more);
  auto tap = [&] { QTest::mouseClick(inPanel<SettingsTile>(OptionsScreen::more, "clearCacheTile"), Qt::LeftButton); };

  tap();
  ConfirmDialog* ask = visibleDialog<ConfirmDialog>();
  ASSERT_TRUE(ask);
  EXPECT_EQ(ask->titleLabel()->text(), "Clear app cache");
  EXPECT_EQ(ask->textLabel()->text(), "Temporary cache data will be deleted.\nMemos and media files will be preserved.");
  // Cancel, and then a press outside, each close the dialog without clearing.
  QTest::mouseClick(ask->cancelButton(), Qt::LeftButton);
  tap();
  QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(450, 300));  // outside
  ASSERT_TRUE(QTest::qWaitFor([] { return !visibleDialog<ConfirmDialog>(); }, 2000));
  // A short spin gives any clearing that had started time to run, so the checks below would catch
  // it.
  spinEventLoop(50);
  EXPECT_TRUE(QFile::exists(cache.filePath(QStringLiteral("nested/setup.exe"))));
  EXPECT_TRUE(messageText().isEmpty());

  tap();
  QTest::mouseClick(visibleDialog<ConfirmDialog>()->confirmButton(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return messageText() == "Cache cleared."; }, 5000));
  // Confirming empties the folder entirely, the nested folder included.
  EXPECT_TRUE(QDir(cache.path()).isEmpty());

  // No folder at all: cleared as well.
  AppTempDirectory::setPathForTest(cache.path() + QStringLiteral("-absent"));
  // The old bar is deleted, so the wait below can pass only on a new message.
  MessageBar::current(page)->deleteLater();
  settle();
  tap();
  QTest::mouseClick(visibleDialog<ConfirmDialog>()->confirmButton(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return messageText() == "Cache cleared."; }, 5000));
}

TEST_F(OptionsScreenTest, AnUnsafeCacheFolderIsNotEmptied) {
  // The cache path is a symbolic link to a folder holding a file. Clearing through it reports
  // failure and leaves the target file in place.
  QTemporaryDir target;
  QFile f(target.filePath(QStringLiteral("precious")));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  const QString link = target.path() + QStringLiteral("-planted");
  ASSERT_TRUE(QFile::link(target.path(), link));
  AppTempDirectory::setPathForTest(link);
  openPage();
  more()->clearAppCache();
  QTest::mouseClick(visibleDialog<ConfirmDialog>()->confirmButton(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return messageText() == "Failed to delete cache."; }, 5000));
  EXPECT_TRUE(QFile::exists(target.filePath(QStringLiteral("precious"))));
  // The link lies outside the temporary directory, so it is removed by hand.
  QFile::remove(link);
}

TEST_F(OptionsScreenTest, LegalRowsOpenTheirPagesThroughTheUrlOpener) {
  QList<QUrl> opened;
  // Replaces the opener so that links are recorded rather than opened; returning true reports each
  // open as done.
  MemoTextView::setUrlOpener([&](const QUrl& u) {
    opened << u;
    return true;
  });
  openPage();
  page->select(OptionsScreen::more);
  QTest::mouseClick(inPanel<SettingsTile>(OptionsScreen::more, "privacyTile"), Qt::LeftButton);
  QTest::mouseClick(inPanel<SettingsTile>(OptionsScreen::more, "termsTile"), Qt::LeftButton);
  ASSERT_EQ(opened.size(), 2);
  // Both open over https, each at its own document path.
  EXPECT_EQ(opened[0].scheme(), "https");
  EXPECT_EQ(opened[0].path(), "/docs/tavio-privacy-policy");
  EXPECT_EQ(opened[1].path(), "/docs/tavio-terms-of-service");
}

TEST_F(OptionsScreenTest, LicencesPageListsTheLinkedLibrariesWithTheirTexts) {
  // Every listed library has a non-empty licence text.
  const QList<LicencesScreen::Library> libraries = LicencesScreen::libraries();
  QStringList names;
  for (const auto& l : libraries) {
    names << l.name;
    EXPECT_FALSE(LicencesScreen::licenceText(l.id).isEmpty()) << l.id.toStdString();
  }
  // Exactly one entry names Qt 6.
  EXPECT_TRUE(names.filter("Qt 6").size() == 1) << names.join(", ").toStdString();
  EXPECT_TRUE(names.contains("OpenSSL"));
  EXPECT_TRUE(names.contains("QtKeychain"));

  openPage();
  page->select(OptionsScreen::more);
  QTest::mouseClick(inPanel<SettingsTile>(OptionsScreen::more, "licencesTile"), Qt::LeftButton);
  // The licences page is pushed onto the Navigator above the options page.
  auto* screen = qobject_cast<LicencesScreen*>(nav->topPage());
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->list()->count(), libraries.size());
  EXPECT_TRUE(screen->text()->toPlainText().contains("Copyright"));
  // Closing the viewer pops it, leaving the options page on top.
  screen->closeViewer();
  EXPECT_EQ(nav->topPage(), page);
}

TEST_F(OptionsScreenTest, FaqEntriesExpandAndCollapseAndKeepTheirStateAcrossRebuilds) {
  openPage();
  page->select(OptionsScreen::info);
  auto* info = static_cast<InfoPanel*>(page->panel(OptionsScreen::info));
  // An answer is built only when its question is expanded.
  EXPECT_FALSE(inPanel<QLabel>(OptionsScreen::info, "faqAnswer1"));
  QTest::mouseClick(inPanel<QAbstractButton>(OptionsScreen::info, "faqQuestion1"), Qt::LeftButton);
  settle();
  QLabel* answer = inPanel<QLabel>(OptionsScreen::info, "faqAnswer1");
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->text().startsWith("Yes, you can change it"));
  AppShell::localeNotifier().set(QStringLiteral("ko"));  // a rebuild
  settle();
  // The expanded set outlives the rebuild, so answer 1 is built again.
  EXPECT_TRUE(info->isExpanded(1));
  ASSERT_TRUE(inPanel<QLabel>(OptionsScreen::info, "faqAnswer1"));
  // A second tap collapses the entry and removes the answer widget.
  QTest::mouseClick(inPanel<QAbstractButton>(OptionsScreen::info, "faqQuestion1"), Qt::LeftButton);
  settle();
  EXPECT_FALSE(inPanel<QLabel>(OptionsScreen::info, "faqAnswer1"));
  // The Korean comingSoon text confirms that the rebuild used the new locale.
  EXPECT_EQ(inPanel<QLabel>(OptionsScreen::info, "comingSoon")->text(), QString::fromUtf8("준비 중입니다"));
}

}  // namespace

// test-main: widgets
#include "ui/kit/app_shell.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QStyle>

#include "ui/kit/app_theme.h"

namespace {

// A label that shows the "cancel" text and re-reads it on every language change.
class CancelLabel : public QLabel {
 public:
  // The text is set at construction; later languages arrive as LanguageChange.
  explicit CancelLabel(QWidget* parent = nullptr) : QLabel(parent) { retranslate(); }

 protected:
  void changeEvent(QEvent* e) override {
    if (e->type() == QEvent::LanguageChange) retranslate();
    QLabel::changeEvent(e);
  }

 private:
  void retranslate() { setText(AppLocalizations::of(this).cancel()); }
};

// Every test starts and ends with a reset AppShell. The theme writer is replaced by one that
// records each stored value in order.
class AppShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AppShell::resetForTest();
    AppShell::setThemeModeWriter([this](const QString& v) { written.push_back(v); });
  }
  void TearDown() override { AppShell::resetForTest(); }
  std::vector<QString> written;
};

// Only the exact lowercase names light and dark choose those modes. system, an empty string, a
// capitalised name and an unknown word all give system.
TEST_F(AppShellTest, ThemeModeFromSetting) {
  struct Case {
    const char* stored;
    ThemeMode mode;
  };
  for (const Case& c : {Case{"light", ThemeMode::light}, Case{"dark", ThemeMode::dark},
                        Case{"system", ThemeMode::system}, Case{"", ThemeMode::system},
                        Case{"Dark", ThemeMode::system}, Case{"blue", ThemeMode::system}}) {
    EXPECT_EQ(AppShell::themeModeFromSetting(QString::fromLatin1(c.stored)), c.mode) << c.stored;
  }
}

// From system on a dark platform, the first toggle goes to the opposite of what is shown, which is
// light, and the next goes to dark. Each toggled mode is passed to the writer.
TEST_F(AppShellTest, ToggleFromSystemOnDarkPlatformNeverReturnsToSystem) {
  AppShell::setPlatformDarkProvider([] { return true; });
  EXPECT_TRUE(AppShell::isDarkMode());
  AppShell::toggleTheme();
  EXPECT_EQ(AppShell::themeNotifier().value(), ThemeMode::light);
  EXPECT_FALSE(AppShell::isDarkMode());
  AppShell::toggleTheme();
  EXPECT_EQ(AppShell::themeNotifier().value(), ThemeMode::dark);
  EXPECT_EQ(written, (std::vector<QString>{"light", "dark"}));
}

// applyTheme reads the platform provider each time, so in system mode the window colour follows
// it: white when light, 0x1A1A1A when dark.
TEST_F(AppShellTest, SystemModeFollowsPlatformBrightness) {
  for (bool dark : {false, true}) {
    AppShell::setPlatformDarkProvider([dark] { return dark; });
    AppShell::applyTheme();
    EXPECT_EQ(AppShell::isDarkMode(), dark);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), dark ? QColor(0x1A1A1A) : QColor(Qt::white));
  }
}

// A theme change through the notifier alone applies the Fusion style and a grey-scale palette.
// Menus get their own palette: a lighter window than the app in dark mode, and a 0xEEEEEE
// highlight in light mode.
TEST_F(AppShellTest, ThemeChangeSetsFusionAndMonochromePalettes) {
  AppShell::themeNotifier().set(ThemeMode::dark);
  EXPECT_EQ(qApp->style()->name().toLower(), QStringLiteral("fusion"));
  const QPalette p = QApplication::palette();
  EXPECT_EQ(p.color(QPalette::Window), QColor(0x1A1A1A));
  EXPECT_EQ(p.color(QPalette::WindowText), QColor(Qt::white));
  EXPECT_EQ(p.color(QPalette::Highlight), QColor(0x3A3A3A));
  QMenu menu;
  menu.ensurePolished();
  EXPECT_EQ(menu.palette().color(QPalette::Window), QColor(0x2A2A2A));
  EXPECT_EQ(menu.palette().color(QPalette::Highlight), QColor(0x3A3A3A));

  AppShell::themeNotifier().set(ThemeMode::light);
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(Qt::white));
  EXPECT_EQ(QApplication::palette().color(QPalette::Text), QColor(Qt::black));
  EXPECT_EQ(QApplication::palette("QMenu").color(QPalette::Highlight), QColor(0xEEEEEE));
  EXPECT_EQ(AppTheme::lightTheme().error, QColor(0xB00020));
  EXPECT_EQ(AppTheme::darkTheme().error, QColor(0xCF6679));
}

// With no language set, the first system language decides, and an unsupported one (Japanese here)
// gives English. A set locale wins over the system, and clearing it with nullopt falls back to the
// system list.
TEST_F(AppShellTest, LanguageFollowsNotifierThenSystem) {
  AppShell::setSystemLanguagesProvider([] { return QStringList{"ja-JP"}; });
  AppShell::applyLanguage();
  EXPECT_EQ(AppLocalizations::of().language(), AppLanguage::en);
  AppShell::localeNotifier().set(QStringLiteral("ko"));
  EXPECT_EQ(AppLocalizations::of().language(), AppLanguage::ko);
  AppShell::setSystemLanguagesProvider([] { return QStringList{"ko-KR"}; });
  AppShell::localeNotifier().set(std::nullopt);
  EXPECT_EQ(AppLocalizations::of().language(), AppLanguage::ko);
}

// Switching the locale retranslates widgets that are already open, in the main window and in a
// dialog alike, through the LanguageChange event that CancelLabel handles.
TEST_F(AppShellTest, LanguageSwitchUpdatesOpenWindowsAndDialogs) {
  AppShell::setSystemLanguagesProvider([] { return QStringList{"en-US"}; });
  AppShell::applyLanguage();
  QMainWindow window;
  auto* behind = new CancelLabel;
  window.setCentralWidget(behind);
  window.show();
  QDialog dialog(&window);
  auto* inDialog = new CancelLabel(&dialog);
  dialog.show();
  EXPECT_EQ(behind->text(), QStringLiteral("Cancel"));

  AppShell::localeNotifier().set(QStringLiteral("ko"));
  EXPECT_EQ(behind->text(), QStringLiteral("취소"));
  EXPECT_EQ(inDialog->text(), QStringLiteral("취소"));

  AppShell::localeNotifier().set(QStringLiteral("en"));
  EXPECT_EQ(inDialog->text(), QStringLiteral("Cancel"));
}

}  // namespace

/*
 * Holds the process-wide theme mode and language as lazily created observables, and restyles or
 * re-translates the app when they change. Each notifier is connected on first use to applyTheme or
 * applyLanguage, so any set() takes effect at once. A hidden ShellState holds the test providers
 * and a cached platform brightness. The brightness must be read before applyTheme installs the
 * app's own palette, which is why applyTheme calls platformIsDark first.
 */
#include "ui/kit/app_shell.h"

#include <QApplication>
#include <QDebug>
#include <QEvent>
#include <QLocale>
#include <QPalette>
#include <QStyleHints>
#include <QWidget>

#include "core/store/boxwell_service.h"
#include "ui/kit/app_theme.h"
#include "ui/kit/theme_fade.h"

namespace {

struct ShellState {
  std::function<bool()> platformDark;
  std::function<QStringList()> systemLanguages;
  std::function<void(const QString&)> themeModeWriter;
  // Stays empty until the first read, then holds that answer for the rest of the process.
  std::optional<bool> platformPaletteDark;  // captured before the app's own palette is set
};

ShellState& state() {
  static ShellState s;
  return s;
}

bool detectPlatformDark() {
  // Without a GUI application object the platform counts as light.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
  return QGuiApplication::styleHints()->colorScheme() == Qt::ColorScheme::Dark;
#else
  const QPalette p = QGuiApplication::palette();
  // A window colour darker than its text is taken to mean a dark palette.
  return p.color(QPalette::Window).lightness() < p.color(QPalette::WindowText).lightness();
#endif
}

}  // namespace

Observable<ThemeMode>& AppShell::themeNotifier() {
  // Created once and never freed, so the reference stays valid for the whole process.
  static Observable<ThemeMode>* n = [] {
    auto* o = new Observable<ThemeMode>(ThemeMode::system);
    QObject::connect(o, &ObservableBase::changed, [] { AppShell::applyTheme(); });
    return o;
  }();
  return *n;
}

Observable<std::optional<QString>>& AppShell::localeNotifier() {
  static Observable<std::optional<QString>>* n = [] {
    auto* o = new Observable<std::optional<QString>>(std::nullopt);
    QObject::connect(o, &ObservableBase::changed, [] { AppShell::applyLanguage(); });
    return o;
  }();
  return *n;
}

ThemeMode AppShell::themeModeFromSetting(const QString& value) {
  if (value == QLatin1String("light")) return ThemeMode::light;
  if (value == QLatin1String("dark")) return ThemeMode::dark;
  return ThemeMode::system;
}

QString AppShell::themeModeSetting(ThemeMode mode) {
  switch (mode) {
    case ThemeMode::light:
      return QStringLiteral("light");
    case ThemeMode::dark:
      return QStringLiteral("dark");
    case ThemeMode::system:
      break;
  }
  return QStringLiteral("system");
}

bool AppShell::platformIsDark() {
  ShellState& s = state();
  // A provider set for tests wins over the cache and never fills it.
  if (s.platformDark) return s.platformDark();
  if (!s.platformPaletteDark) s.platformPaletteDark = detectPlatformDark();
  return *s.platformPaletteDark;
}

bool AppShell::isDarkMode() {
  const ThemeMode mode = themeNotifier().value();
  return mode == ThemeMode::dark || (mode == ThemeMode::system && platformIsDark());
}

void AppShell::toggleTheme() {
  // From system the result depends on the platform: on a dark platform the toggle goes to light.
  const ThemeMode next = isDarkMode() ? ThemeMode::light : ThemeMode::dark;
  themeNotifier().set(next);
  const QString stored = themeModeSetting(next);
  // A writer set for tests replaces the store write entirely.
  if (state().themeModeWriter) {
    state().themeModeWriter(stored);
    return;
  }
  // Written in passing: the theme has changed already, a failed write is only logged.
  try {
    BoxwellService::setThemeMode(stored);
  } catch (const std::exception& e) {
    qDebug().noquote() << QStringLiteral("[main] setThemeMode error: ") + QString::fromUtf8(e.what());
  }
}

AppLanguage AppShell::effectiveLanguage() {
  const ShellState& s = state();
  const QStringList system = s.systemLanguages ? s.systemLanguages() : QLocale::system().uiLanguages();
  return AppLocalizations::resolve(localeNotifier().value(), system);
}

void AppShell::setPlatformDarkProvider(std::function<bool()> provider) { state().platformDark = std::move(provider); }

void AppShell::setSystemLanguagesProvider(std::function<QStringList()> provider) {
  state().systemLanguages = std::move(provider);
}

void AppShell::setThemeModeWriter(std::function<void(const QString&)> writer) {
  state().themeModeWriter = std::move(writer);
}

void AppShell::applyTheme() {
  platformIsDark();  // capture the platform palette before ours replaces it
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (!app) return;
  ThemeFade::run([app] { AppTheme::apply(*app, AppTheme::current()); });
}

void AppShell::applyLanguage() {
  const AppLanguage language = effectiveLanguage();
  AppLocalizationsState::setActive(language);
  // The default QLocale follows as well, so locale-aware formatting matches the texts.
  QLocale::setDefault(QLocale(AppLocalizations::languageCode(language)));
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  // Every window and open dialog, and through them every child widget, re-reads its texts.
  const QWidgetList windows = QApplication::topLevelWidgets();
  for (QWidget* w : windows) {
    QEvent event(QEvent::LanguageChange);
    QCoreApplication::sendEvent(w, &event);
  }
}

void AppShell::resetForTest() {
  ShellState& s = state();
  s.platformDark = nullptr;
  s.systemLanguages = nullptr;
  s.themeModeWriter = nullptr;
  themeNotifier().set(ThemeMode::system);
  localeNotifier().set(std::nullopt);
  // Re-applies the system language, so the next test starts from it.
  applyLanguage();
}

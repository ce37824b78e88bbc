#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "ui/l10n/app_localizations.h"
#include "core/base/observable.h"

enum class ThemeMode { system, light, dark };

// The app shell's two observable values that the whole interface follows, and the theme
// helpers. Static members only; the values live for the whole process.
//
// Setting either notifier takes effect at once: a theme change sets the Fusion palettes on
// the application (every widget gets a PaletteChange), a language change makes the new
// texts active and sends QEvent::LanguageChange to every window and dialog.
class AppShell {
 public:
  // Theme mode, `system` at first. Set at start-up from the setting "themeMode", later only
  // by toggleTheme().
  static Observable<ThemeMode>& themeNotifier();

  // The chosen language code ("en", "ko"), or nothing to follow the system language.
  // Set at start-up from "locale" and by the settings screen (which stores the code itself).
  static Observable<std::optional<QString>>& localeNotifier();

  // "light" -> light, "dark" -> dark, anything else -> system.
  static ThemeMode themeModeFromSetting(const QString& value);
  static QString themeModeSetting(ThemeMode mode);

  // True when the theme mode is dark, or system on a platform whose brightness is dark.
  static bool isDarkMode();

  // Flips between light and dark (never back to system) and starts storing "light" or
  // "dark" under "themeMode" without waiting for it.
  static void toggleTheme();

  // The language in effect: localeNotifier when set, else the system languages resolved.
  static AppLanguage effectiveLanguage();

  // Whether the platform's brightness is dark. Qt before 6.5 cannot tell the colour scheme,
  // so the platform palette as the app found it decides (light unless it is dark).
  static bool platformIsDark();

  // Test seams: the platform brightness, the system's preferred languages and the store
  // write of toggleTheme (default: BoxwellService::setThemeMode).
  static void setPlatformDarkProvider(std::function<bool()> provider);
  static void setSystemLanguagesProvider(std::function<QStringList()> provider);
  static void setThemeModeWriter(std::function<void(const QString&)> writer);

  // Applies the current theme / language; called on every notifier change.
  static void applyTheme();
  static void applyLanguage();

  static void resetForTest();
};

#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>
#include <optional>
#include <span>

class QWidget;

// The languages the interface speaks, in the order the app lists them (English first).
enum class AppLanguage { en, ko };

// The entry to the bilingual texts. Each text is a member under its lowerCamelCase key
// (see app_localizations_texts.inc, the one table of every visible text); a text with a
// parameter is a member that takes it. `delete` is spelt `delete_()` as C++ reserves the word.
//
// The language in effect is the app shell's (AppShell::localeNotifier, resolved against the
// system languages). When it changes, every widget receives a QEvent::LanguageChange: views
// re-read their texts in changeEvent(), or connect to AppShell::localeNotifier().changed.
class AppLocalizations {
 public:
  // One row of the text table: `key` is the member name (`delete_` for the key "delete"),
  // `arguments` the number of parameters.
  struct Entry {
    const char* key;
    const char* en;
    const char* ko;
    int arguments;
  };

  // The texts of the language in effect. `view` is accepted for symmetry with the views'
  // call sites; the whole app shows one language, so it does not change the result.
  static const AppLocalizations& of(const QWidget* view = nullptr);
  static const AppLocalizations& forLanguage(AppLanguage language);

  // The texts for a locale, chosen by its language code alone ("en" or "ko"); any other
  // language is a programming error and throws std::invalid_argument naming the locale.
  static const AppLocalizations& lookup(const QLocale& locale);
  static const AppLocalizations& lookup(const QString& languageCode);

  // True exactly when the language code ("en-GB", "ko_KR", "ko") is English or Korean.
  static bool isSupported(const QString& localeName);
  static bool isSupported(const QLocale& locale);

  // The language to show: the chosen one when set (a language other than Korean shows
  // English); otherwise the first system language whose code is supported, else English.
  static AppLanguage resolve(const std::optional<QString>& chosen, const QStringList& systemLanguages);

  static QString languageCode(AppLanguage language);
  static QString languageCodeOf(const QString& localeName);  // "ko_KR" -> "ko"

  static std::span<const Entry> entries();

  AppLanguage language() const { return language_; }
  QString languageCode() const { return languageCode(language_); }
  bool isKorean() const { return language_ == AppLanguage::ko; }

  // The text under `key` in this language (parameters left as %1, %2); empty when unknown.
  QString text(const QString& key) const;

#define TAVIO_TEXT(key, en, ko) QString key() const;
#define TAVIO_TEXT_1(key, en, ko) QString key(const QString& a1) const;
#define TAVIO_TEXT_2(key, en, ko) QString key(const QString& a1, const QString& a2) const;
#define TAVIO_TEXT_3(key, en, ko) QString key(const QString& a1, const QString& a2, const QString& a3) const;
#include "ui/l10n/app_localizations_texts.inc"
#undef TAVIO_TEXT
#undef TAVIO_TEXT_1
#undef TAVIO_TEXT_2
#undef TAVIO_TEXT_3

 private:
  explicit AppLocalizations(AppLanguage language) : language_(language) {}
  const char* pick(const char* en, const char* ko) const { return language_ == AppLanguage::ko ? ko : en; }

  AppLanguage language_;
};

// The active language, kept by the app shell; AppLocalizations::of reads it.
namespace AppLocalizationsState {
AppLanguage active();
void setActive(AppLanguage language);
}  // namespace AppLocalizationsState

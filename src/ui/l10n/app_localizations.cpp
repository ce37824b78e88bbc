/*
 * Expands the one text table in app_localizations_texts.inc twice through macros: once into Entry
 * rows for lookup by key, and once into one member function per text. Two function-local static
 * instances, English and Korean, pick the matching string of a row. The language in effect is a
 * file-level global that the shell sets and `of` reads. Locale names are cut down to their
 * lowercase language code before any comparison.
 */
#include "ui/l10n/app_localizations.h"

#include <QRegularExpression>
#include <stdexcept>

namespace {

// Fills %1 and %2 in one pass, so a parameter that itself contains "%1" stays as it is.
QString fill(const char* pattern, std::initializer_list<const QString*> args) {
  // Example: pattern "%1 of %2" with arguments "3" and "%1" gives "3 of %1", because inserted text
  // is never scanned again.
  const QString p = QString::fromUtf8(pattern);
  QString out;
  out.reserve(p.size() + 32);
  for (qsizetype i = 0; i < p.size(); ++i) {
    // Only %1 to %9 are placeholders; "%0", a lone "%" at the end, or "%3" with only two arguments
    // are copied as they are.
    if (p[i] == u'%' && i + 1 < p.size() && p[i + 1] >= u'1' && p[i + 1] <= u'9') {
      const auto index = static_cast<size_t>(p[i + 1].unicode() - u'1');
      if (index < args.size()) {
        out += *args.begin()[index];
        ++i;
        continue;
      }
    }
    out += p[i];
  }
  return out;
}

// `delete_` is the C++ spelling of the key "delete".
QString tableKey(const char* raw) {
  QString k = QString::fromLatin1(raw);
  if (k.endsWith(u'_')) k.chop(1);
  return k;
}

// Each row becomes an Entry: the key is the member name turned into a string, and the parameter
// count comes from the macro's suffix.
#define TAVIO_TEXT(key, en, ko) AppLocalizations::Entry{#key, en, ko, 0},
#define TAVIO_TEXT_1(key, en, ko) AppLocalizations::Entry{#key, en, ko, 1},
#define TAVIO_TEXT_2(key, en, ko) AppLocalizations::Entry{#key, en, ko, 2},
#define TAVIO_TEXT_3(key, en, ko) AppLocalizations::Entry{#key, en, ko, 3},
const AppLocalizations::Entry kEntries[] = {
#include "ui/l10n/app_localizations_texts.inc"
};
#undef TAVIO_TEXT
#undef TAVIO_TEXT_1
#undef TAVIO_TEXT_2
#undef TAVIO_TEXT_3

// English is in effect until the shell calls setActive.
AppLanguage gActive = AppLanguage::en;

}  // namespace

namespace AppLocalizationsState {
AppLanguage active() { return gActive; }
void setActive(AppLanguage language) { gActive = language; }
}  // namespace AppLocalizationsState

const AppLocalizations& AppLocalizations::forLanguage(AppLanguage language) {
  // Built on first use and kept for the program's life, so the references that callers hold stay
  // valid.
  static const AppLocalizations en(AppLanguage::en);
  static const AppLocalizations ko(AppLanguage::ko);
  return language == AppLanguage::ko ? ko : en;
}

const AppLocalizations& AppLocalizations::of(const QWidget*) { return forLanguage(gActive); }

QString AppLocalizations::languageCodeOf(const QString& localeName) {
  // The code ends at the first "-", "_", "." or "@": "ko_KR.UTF-8" gives "ko" and "EN-gb" gives
  // "en"; a name with none of these is only lowercased.
  const qsizetype cut = localeName.indexOf(QRegularExpression(QStringLiteral("[-_.@]")));
  return (cut < 0 ? localeName : localeName.left(cut)).toLower();
}

bool AppLocalizations::isSupported(const QString& localeName) {
  const QString code = languageCodeOf(localeName);
  return code == QLatin1String("en") || code == QLatin1String("ko");
}

bool AppLocalizations::isSupported(const QLocale& locale) { return isSupported(locale.name()); }

const AppLocalizations& AppLocalizations::lookup(const QString& languageCode) {
  const QString code = languageCodeOf(languageCode);
  if (code == QLatin1String("en")) return forLanguage(AppLanguage::en);
  if (code == QLatin1String("ko")) return forLanguage(AppLanguage::ko);
  throw std::invalid_argument(
      ("AppLocalizations.delegate failed to load unsupported locale \"" + languageCode + "\".").toStdString());
}

const AppLocalizations& AppLocalizations::lookup(const QLocale& locale) { return lookup(locale.name()); }

AppLanguage AppLocalizations::resolve(const std::optional<QString>& chosen, const QStringList& systemLanguages) {
  // A chosen language decides alone, and the system list is not consulted: "ko-KR" gives Korean,
  // while "fr" gives English.
  if (chosen) return languageCodeOf(*chosen) == QLatin1String("ko") ? AppLanguage::ko : AppLanguage::en;
  // The first supported entry wins: ["fr_FR", "ko_KR", "en_US"] gives Korean.
  for (const QString& name : systemLanguages) {
    const QString code = languageCodeOf(name);
    if (code == QLatin1String("en")) return AppLanguage::en;
    if (code == QLatin1String("ko")) return AppLanguage::ko;
  }
  return AppLanguage::en;
}

QString AppLocalizations::languageCode(AppLanguage language) {
  return language == AppLanguage::ko ? QStringLiteral("ko") : QStringLiteral("en");
}

std::span<const AppLocalizations::Entry> AppLocalizations::entries() { return kEntries; }

QString AppLocalizations::text(const QString& key) const {
  for (const Entry& e : kEntries) {
    // Linear scan over every row; "delete" and "delete_" both match the same row, and the text
    // keeps its %1 and %2 unfilled.
    if (tableKey(e.key) == key || QLatin1String(e.key) == key) return QString::fromUtf8(pick(e.en, e.ko));
  }
  return {};
}

// The second expansion defines the members the header declared; each one picks the language's
// string and fills up to three parameters.
#define TAVIO_TEXT(key, en, ko) \
  QString AppLocalizations::key() const { return QString::fromUtf8(pick(en, ko)); }
#define TAVIO_TEXT_1(key, en, ko) \
  QString AppLocalizations::key(const QString& a1) const { return fill(pick(en, ko), {&a1}); }
#define TAVIO_TEXT_2(key, en, ko)                                                \
  QString AppLocalizations::key(const QString& a1, const QString& a2) const { \
    return fill(pick(en, ko), {&a1, &a2});                                       \
  }
#define TAVIO_TEXT_3(key, en, ko)                                                                  \
  QString AppLocalizations::key(const QString& a1, const QString& a2, const QString& a3) const { \
    return fill(pick(en, ko), {&a1, &a2, &a3});                                                    \
  }
#include "ui/l10n/app_localizations_texts.inc"
#undef TAVIO_TEXT
#undef TAVIO_TEXT_1
#undef TAVIO_TEXT_2
#undef TAVIO_TEXT_3

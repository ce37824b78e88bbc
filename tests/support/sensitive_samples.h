/*
 * Supplies one shared table of detector cases. Each case pairs a text and a set of enabled
 * categories with the matches expected, each given by category, start offset and matched text. The
 * table is built on the first call to cases() and the same vector is returned after that. The
 * Unicode pieces spliced into the texts (no-break space, ideographic space, byte order mark,
 * emoji, full-width digits) test which characters count as separators and which count as digits.
 */
#pragma once

#include <QString>
#include <ostream>
#include <vector>

#include "core/security/sensitive/sensitive_category.h"

// The detector's table of texts: what each category finds, and does not, with the categories on.
// The detector's test checks the matches; the composer's test types every text key by key.
namespace SensitiveSamples {

using C = SensitiveCategory;

// Enables every category in SensitiveCategories::all(), for cases whose result must not depend on
// which categories are off.
inline SensitiveCategorySet allCategories() {
  const auto& all = SensitiveCategories::all();
  return SensitiveCategorySet(all.begin(), all.end());
}

// The categories that are on for a new user.
inline SensitiveCategorySet defaults() { return {C::nationalId, C::cardNumber, C::bankAccount}; }

// start counts UTF-16 code units of the QString, not characters: one emoji before a card puts it
// at 2, and two emoji plus a blank put an account at 5.
struct Expect {
  C category;
  qsizetype start;
  QString text;
};

// An empty expected list means the detector must report nothing for that text with those
// categories enabled.
struct Case {
  const char* name;
  QString text;
  SensitiveCategorySet enabled;
  std::vector<Expect> expected;
};

// GoogleTest looks this overload up to print a parameter, so parameterized tests show the case's
// name.
inline void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

inline const std::vector<Case>& cases() {
  // These locals are read only while the static table is first built; later calls build them
  // again, but the table keeps what the first call made.
  const QString nbsp = QString(QChar(0x00A0));
  const QString ideo = QString(QChar(0x3000));
  const QString bom = QString(QChar(0xFEFF));
  const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");  // two UTF-16 code units
  // Full-width digits are not \d in ECMAScript.
  const QString fullWidth = QString::fromUtf16(u"\uFF11\uFF12\uFF13\uFF14\uFF15\uFF16-\uFF11\uFF12\uFF13\uFF14\uFF15\uFF16\uFF17");
  static const std::vector<Case> table{
      // national id
      Case{"national id", "id 900101-1234567 ok", defaults(), {{C::nationalId, 3, "900101-1234567"}}},
      Case{"national id digit 4", "900101-4234567", defaults(), {{C::nationalId, 0, "900101-4234567"}}},
      Case{"national id 5 is no match", "900101-5234567", allCategories(), {}},
      Case{"national id 0 is no match", "900101-0234567", allCategories(), {}},
      Case{"national id digit before", "1900101-1234567", allCategories(), {}},
      Case{"national id digit after", "900101-12345678", allCategories(), {}},
      Case{"national id letters around", "a900101-1234567b", defaults(), {{C::nationalId, 1, "900101-1234567"}}},
      Case{"national id full width", fullWidth, allCategories(), {}},
      Case{"full width digit next to match is no digit",
           QString::fromUtf16(u"\uFF11") + "900101-1234567" + QString::fromUtf16(u"\uFF12"), defaults(),
           {{C::nationalId, 1, "900101-1234567"}}},
      // card numbers
      Case{"card dashes", "1234-5678-9012-3456", defaults(), {{C::cardNumber, 0, "1234-5678-9012-3456"}}},
      Case{"card blanks", "1234 5678 9012 3456", defaults(), {{C::cardNumber, 0, "1234 5678 9012 3456"}}},
      Case{"card nbsp", "1234" + nbsp + "5678" + nbsp + "9012" + nbsp + "3456", defaults(),
           {{C::cardNumber, 0, "1234" + nbsp + "5678" + nbsp + "9012" + nbsp + "3456"}}},
      Case{"card ideographic space and bom", "1234" + ideo + "5678" + bom + "9012\t3456", defaults(),
           {{C::cardNumber, 0, "1234" + ideo + "5678" + bom + "9012\t3456"}}},
      Case{"card zero width space is no separator", "1234" + QString(QChar(0x200B)) + "5678 9012 3456",
           allCategories(), {}},
      Case{"card two blanks", "1234  5678 9012 3456", allCategories(), {}},
      Case{"card five digit group is an account", "12345-5678-9012-3456", defaults(),
           {{C::bankAccount, 0, "12345-5678-9012-3456"}}},
      Case{"card disabled, account enabled, not reported", "1234-5678-9012-3456",
           {C::bankAccount}, {}},
      Case{"card after emoji", emoji + "1234-5678-9012-3456", defaults(),
           {{C::cardNumber, 2, "1234-5678-9012-3456"}}},
      // phones
      Case{"mobile reported when enabled", "010-1234-5678", allCategories(), {{C::phone, 0, "010-1234-5678"}}},
      Case{"mobile hides account by default", "010-1234-5678", defaults(), {}},
      Case{"mobile without separators", "call 01012345678", allCategories(), {{C::phone, 5, "01012345678"}}},
      Case{"mobile dots", "010.1234.5678", {C::phone}, {{C::phone, 0, "010.1234.5678"}}},
      Case{"mobile ideographic space", "010" + ideo + "1234" + ideo + "5678", {C::phone},
           {{C::phone, 0, "010" + ideo + "1234" + ideo + "5678"}}},
      Case{"seoul number", "02-123-4567", {C::phone}, {{C::phone, 0, "02-123-4567"}}},
      Case{"seoul number hides account by default", "02-123-4567", defaults(), {}},
      Case{"area code 031", "031-1234-5678", {C::phone}, {{C::phone, 0, "031-1234-5678"}}},
      Case{"area code 07 is no phone", "071-1234-5678", {C::phone}, {}},
      Case{"phone digit before", "1010-1234-5678", {C::phone}, {}},
      Case{"phone two separators", "010--1234-5678", {C::phone}, {}},
      // bank accounts
      Case{"account three groups", "acct 123-456789-01", defaults(), {{C::bankAccount, 5, "123-456789-01"}}},
      Case{"account four groups", "12-34-56-7890", defaults(), {{C::bankAccount, 0, "12-34-56-7890"}}},
      Case{"account group of one", "1-234-567", defaults(), {}},
      Case{"account group of seven", "1234567-234-567", defaults(), {}},
      Case{"account blanks", "123 456 789", defaults(), {}},
      Case{"account after emoji", emoji + emoji + " 123-456-789", defaults(),
           {{C::bankAccount, 5, "123-456-789"}}},
      // e-mail
      Case{"email", "mail a.b+c@ex-ample.co.kr now", {C::email}, {{C::email, 5, "a.b+c@ex-ample.co.kr"}}},
      Case{"email off by default", "a@b.cd", defaults(), {}},
      Case{"email short label", "a@b.c", {C::email}, {}},
      Case{"email two addresses", "x@y.io z@w.org", {C::email}, {{C::email, 0, "x@y.io"}, {C::email, 7, "z@w.org"}}},
      Case{"email non ascii local part", QString::fromUtf16(u"\u00E9a@b.cd"), {C::email}, {{C::email, 1, "a@b.cd"}}},
      // several categories, sorted by start
      Case{"mixed text sorted", "x@y.io 900101-1234567 1234-5678-9012-3456", allCategories(),
           {{C::email, 0, "x@y.io"}, {C::nationalId, 7, "900101-1234567"}, {C::cardNumber, 22, "1234-5678-9012-3456"}}},
      Case{"nothing enabled", "900101-1234567", {}, {}},
      Case{"empty text", "", allCategories(), {}}
  };
  // Returns a reference to the function-local static, so every caller shares one table that lives
  // until the program ends.
  return table;
}

}  // namespace SensitiveSamples

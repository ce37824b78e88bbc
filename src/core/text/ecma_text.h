#pragma once

#include <QString>

// Pattern pieces and trimming with ECMAScript meanings. The app's patterns were written for an
// ECMAScript engine; PCRE2 gives \s and \d other meanings, so every pattern spells them out here.
namespace EcmaText {

// ECMAScript \s: white space and line terminators, U+FEFF included.
inline constexpr const char* kSpaceClass =
    "\\t\\n\\x0B\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}";

// `[...]` forms, ready to paste into a pattern.
QString space();     // \s
QString nonSpace();  // \S
QString digit();     // \d  ([0-9], never other scripts' digits)

// Whether `c` is ECMAScript white space (what String.prototype.trim removes).
bool isSpace(QChar c);

// String.prototype.trim: removes ECMAScript white space at both ends (QString::trimmed does not
// remove U+FEFF and removes some characters that ECMAScript keeps).
QString trim(const QString& s);

}  // namespace EcmaText

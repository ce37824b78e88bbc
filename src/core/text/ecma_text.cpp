/*
 * Builds bracketed classes from kSpaceClass and tests code units against the same set, so a
 * pattern's white space and trim agree.
 */
#include "core/text/ecma_text.h"

namespace EcmaText {

QString space() { return QStringLiteral("[") + QLatin1String(kSpaceClass) + QStringLiteral("]"); }

QString nonSpace() { return QStringLiteral("[^") + QLatin1String(kSpaceClass) + QStringLiteral("]"); }

QString digit() { return QStringLiteral("[0-9]"); }

bool isSpace(QChar c) {
  const char16_t u = c.unicode();
  switch (u) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
    case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F:
    case 0x3000: case 0xFEFF:
      return true;
    default:
      // The U+2000 to U+200A run, matching the range in kSpaceClass.
      return u >= 0x2000 && u <= 0x200A;
  }
}

QString trim(const QString& s) {
  qsizetype begin = 0;
  qsizetype end = s.size();
  while (begin < end && isSpace(s.at(begin))) ++begin;
  while (end > begin && isSpace(s.at(end - 1))) --end;
  // Empty or all-space input gives an empty string, because begin reaches end.
  return s.mid(begin, end - begin);
}

}  // namespace EcmaText

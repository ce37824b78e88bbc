/*
 * Turns memo content into the text a result row shows, lower-cases text one code point at a time
 * while recording where each output unit came from, and uses that record to split a row into plain
 * and bold runs. shownText produces the text that matches and highlight work on, and fold serves
 * both. highlight depends on fold's origin vector having one entry per folded unit plus a final
 * entry equal to the input length.
 */
#include "core/search/memo_search.h"

#include <QRegularExpression>
#include <algorithm>

namespace {

const QString kMarker = QStringLiteral("{{SECURED:");

}  // namespace

QString MemoSearch::shownText(const QString& content) {
  QString out = content;
  // The cheap contains() check skips the regular expression for content without a marker, which is
  // the usual case. A marker not followed by digits and "}}" is left as it is.
  if (out.contains(kMarker)) {
    // The pattern is compiled once, as a function-local static, and then reused on every later
    // call.
    static const QRegularExpression placeholder(QStringLiteral("\\{\\{SECURED:([0-9]+)\\}\\}"));
    out.replace(placeholder, QStringLiteral("***"));
  }
  // This runs after the placeholder replacement, so it cannot touch the "***". Each break becomes
  // exactly one blank, so this step keeps the length unchanged.
  out.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return out;
}

QString MemoSearch::fold(const QString& text, std::vector<qsizetype>* origin) {
  QString out;
  out.reserve(text.size());
  if (origin) {
    origin->clear();
    origin->reserve(static_cast<size_t>(text.size()) + 1);
  }
  const QChar* d = text.constData();
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n;) {
    const qsizetype at = i;
    char32_t cp = d[i].unicode();
    // Only a valid surrogate pair is combined. A lone high or low surrogate is passed on as a code
    // point of its own, and so still gets exactly one origin entry.
    if (QChar::isHighSurrogate(cp) && i + 1 < n && d[i + 1].isLowSurrogate()) {
      cp = QChar::surrogateToUcs4(d[i], d[i + 1]);
      i += 2;
    } else {
      i += 1;
    }
    // ASCII needs no table look-up; it is nearly all the text of most memos.
    if (cp < 0x80) {
      // Only 'A' to 'Z' change here. Adding 32 maps 'A' (65) to 'a' (97), and every other ASCII
      // unit is copied as it is.
      out.append(QChar(cp >= 'A' && cp <= 'Z' ? cp + 32 : cp));
      if (origin) origin->push_back(at);
      continue;
    }
    // The lower case of a code point can have a different UTF-16 length from the code point
    // itself, so each output unit is recorded separately.
    const char32_t lower = QChar::toLower(cp);
    // A lower case outside the BMP takes two units. Both units get the same origin, so a hit that
    // starts or ends on either of them maps back to the whole source code point.
    if (QChar::requiresSurrogates(lower)) {
      out.append(QChar(QChar::highSurrogate(lower)));
      out.append(QChar(QChar::lowSurrogate(lower)));
      if (origin) {
        origin->push_back(at);
        origin->push_back(at);
      }
    } else {
      out.append(QChar(static_cast<char16_t>(lower)));
      if (origin) origin->push_back(at);
    }
  }
  // The sentinel lets highlight read origin[hit + q.size()] even for a hit that ends at the very
  // end of the folded text.
  if (origin) origin->push_back(n);
  return out;
}

// QString::contains is case-sensitive by default, so folding both sides is what makes the match
// ignore case.
bool MemoSearch::matches(const QString& shownText, const QString& query) {
  return fold(shownText).contains(fold(query));
}

QList<MemoSearch::Span> MemoSearch::highlight(const QString& text, const QString& query) {
  QList<Span> spans;
  // An empty query gives one plain run covering the whole text, and no runs at all for an empty
  // text.
  if (query.isEmpty()) {
    if (!text.isEmpty()) spans.append({0, text.size(), false});
    return spans;
  }
  std::vector<qsizetype> origin;
  const QString folded = fold(text, &origin);
  const QString q = fold(query);
  if (q.isEmpty()) {
    if (!text.isEmpty()) spans.append({0, text.size(), false});
    return spans;
  }
  qsizetype pos = 0;  // in the folded text
  qsizetype shownPos = 0;
  for (;;) {
    const qsizetype hit = folded.indexOf(q, pos);
    if (hit < 0) break;
    // The start is clamped to shownPos, so a hit that begins inside a code point already covered
    // by the previous bold run does not overlap that run.
    const qsizetype start = std::max(origin[static_cast<size_t>(hit)], shownPos);
    // The hit ends after the last code point it touches, even if it ends inside one.
    const qsizetype last = origin[static_cast<size_t>(hit + q.size() - 1)];
    // Example: text "Ab" with query "b" folds to "ab" with origin [0,1,2]. The hit is 1, last =
    // origin[1] = 1, and j starts at 2, where origin[2] = 2 > 1, so end = 2 and the bold run is
    // {1,1}.
    size_t j = static_cast<size_t>(hit + q.size());
    while (origin[j] <= last) ++j;  // the final entry, text.size(), ends the walk
    const qsizetype end = origin[j];
    // Any gap between the previous run and this hit becomes a plain run first, which keeps the
    // runs contiguous and in order.
    if (start > shownPos) spans.append({shownPos, start - shownPos, false});
    if (end > start) spans.append({start, end - start, true});
    shownPos = std::max(shownPos, end);
    // The search resumes after the whole hit, so hits never overlap: "aa" in "aaa" gives one bold
    // run, at 0.
    pos = hit + q.size();
  }
  // Whatever follows the last hit becomes a final plain run.
  if (shownPos < text.size()) spans.append({shownPos, text.size() - shownPos, false});
  return spans;
}

/*
 * Compiles each memo pattern once into a function-local static and uses them to find placeholders
 * and to cut a text into plain, address and hashtag spans. Matching runs on a copy where lone
 * surrogates become U+FFFD. Offsets found there cut the original text, so each span keeps the
 * user's exact characters.
 */
#include "core/text/memo_text_patterns.h"

#include <algorithm>

#include "core/text/ecma_text.h"

namespace {

QRegularExpression compile(const QString& pattern) {
  QRegularExpression re(pattern);
  re.optimize();
  return re;
}

// QRegularExpression refuses to match a subject with unpaired surrogates at all; the card still
// wants the links around one. A lone surrogate is neither blank nor any of the URL stop characters,
// so U+FFFD in its place keeps every match and every offset.
QString matchable(const QString& text) {
  QString out = text;
  const qsizetype n = out.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = out.at(i);
    // A valid pair is stepped over as a unit, so its low half is never seen alone and replaced.
    if (c.isHighSurrogate() && i + 1 < n && out.at(i + 1).isLowSurrogate()) {
      ++i;
    } else if (c.isSurrogate()) {
      // One code unit replaces one code unit, so the copy keeps the original's length and every
      // offset into it is also an offset into the original.
      out[i] = QChar(QChar::ReplacementCharacter);
    }
  }
  return out;
}

}  // namespace

const QRegularExpression& MemoTextPatterns::securedPlaceholder() {
  static const QRegularExpression re =
      compile(QStringLiteral("\\{\\{SECURED:(") + EcmaText::digit() + QStringLiteral("+)\\}\\}"));
  return re;
}

const QRegularExpression& MemoTextPatterns::url() {
  static const QRegularExpression re = compile(QStringLiteral("[hH][tT][tT][pP][sS]?://[^") +
                                               QLatin1String(EcmaText::kSpaceClass) +
                                               QStringLiteral("<>\\[\\]{}|\\\\^`\"]+"));
  return re;
}

const QRegularExpression& MemoTextPatterns::hashtag() {
  static const QRegularExpression re = compile(QStringLiteral("#") + EcmaText::nonSpace() + QStringLiteral("+"));
  return re;
}

bool MemoTextPatterns::hasSecuredPlaceholder(const QString& text) {
  return securedPlaceholder().match(matchable(text)).hasMatch();
}

std::optional<int> MemoTextPatterns::segmentIndex(const QString& digits) {
  bool ok = false;
  // toInt fails on overflow, so a run of digits beyond int range, such as 99999999999, gives none
  // rather than a wrapped index.
  const int k = digits.toInt(&ok, 10);
  if (!ok || k < 0) return std::nullopt;
  return k;
}

QList<LinkSpan> MemoTextPatterns::linkSpans(const QString& text) {
  const QString subject = matchable(text);
  QList<LinkSpan> records;
  for (auto it = url().globalMatch(subject); it.hasNext();) {
    const auto m = it.next();
    records.append({m.capturedStart(), m.capturedEnd(), LinkSpan::Kind::url, text.mid(m.capturedStart(), m.capturedLength())});
  }
  const qsizetype urlCount = records.size();
  for (auto it = hashtag().globalMatch(subject); it.hasNext();) {
    const auto m = it.next();
    const qsizetype s = m.capturedStart();
    const qsizetype e = m.capturedEnd();
    const bool insideUrl = std::any_of(records.begin(), records.begin() + urlCount,
                                       [&](const LinkSpan& u) { return u.start <= s && e <= u.end; });
    if (!insideUrl) records.append({s, e, LinkSpan::Kind::hashtag, text.mid(s, e - s)});
  }
  std::stable_sort(records.begin(), records.end(),
                   [](const LinkSpan& a, const LinkSpan& b) { return a.start < b.start; });

  QList<LinkSpan> spans;
  qsizetype p = 0;
  for (const LinkSpan& r : records) {
    // A record starting before the end of the last kept one is dropped whole. With an address at
    // 0–20 and a hashtag at 15–25, only the address survives.
    if (r.start < p) continue;
    if (p < r.start) spans.append({p, r.start, LinkSpan::Kind::plain, text.mid(p, r.start - p)});
    spans.append(r);
    p = r.end;
  }
  // The tail after the last match becomes a plain span. For an empty text p equals the size, so no
  // span is added.
  if (p < text.size()) spans.append({p, text.size(), LinkSpan::Kind::plain, text.mid(p)});
  return spans;
}

std::optional<QUrl> MemoTextPatterns::openableUrl(const QString& text) {
  const QUrl u(text, QUrl::StrictMode);
  if (!u.isValid() || u.isRelative()) return std::nullopt;
  const QString scheme = u.scheme().toLower();
  if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return std::nullopt;
  return u;
}

#include "core/links/link_preview_parser.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

#include <algorithm>

#include "core/text/ecma_text.h"

namespace {

// The page patterns are case-insensitive. PCRE2's caseless mode also folds non-ASCII letters
// (the Kelvin sign matches "k"), which the patterns' original engine does not, so each ASCII
// letter of a literal is spelled as a two-letter class instead.
QString _ci(const char* literal) {
  QString out;
  for (const char* p = literal; *p; ++p) {
    const QChar c = QLatin1Char(*p);
    if (c.isLetter()) {
      out += QLatin1Char('[') + c.toLower() + c.toUpper() + QLatin1Char(']');
    } else {
      out += c;
    }
  }
  return out;
}

const QString& _space() {
  static const QString s = QString::fromLatin1(EcmaText::kSpaceClass);
  return s;
}

const QRegularExpression& _headerCharsetRegex() {
  static const QRegularExpression re(_ci("charset=") + QStringLiteral("([^") + _space() +
                                     QStringLiteral(";]+)"));
  return re;
}

// ---- the tag scanner ----
//
// The meta, Open Graph and title patterns of a page used to be regular expressions with unbounded
// runs such as `<meta\s+[^>]*property=...[^>]*content=...`; a page repeating `<meta property="og:a" `
// made their backtracking quadratic (minutes for a 2 MiB page). The scanner below finds exactly
// what those patterns found (same tags, same groups, same precedence), in time linear in the page:
//  - a pattern's `[^>]*` runs end at the first ">" after the tag's start, so every start before
//    that ">" sees the same text; when the earliest start finds nothing, no later one before that
//    ">" can, and the scan moves past it;
//  - a greedy `[^>]*` takes the LAST place in the tag where the rest matches, so the scanner
//    collects the candidates of one tag in one pass and picks the last that completes;
//  - values (`[^"']*`) end at the next quote; only the last candidate of a tag can run past its ">".
// Literals compare ASCII letters without case (the patterns were case-insensitive, and only ASCII
// letters fold). Every character the scanner looks at is counted (see stepsForTest).

thread_local qint64 t_steps = 0;

constexpr qsizetype npos = -1;

class TagScanner {
 public:
  explicit TagScanner(const QString& text) : d_(text.constData()), n_(text.size()) {
    for (qsizetype i = n_ - 1; i >= 0; --i) {
      if (isQuote(i)) {
        lastQuote_ = i;
        break;
      }
    }
  }

  ~TagScanner() { t_steps += steps_; }
  TagScanner(const TagScanner&) = delete;
  TagScanner& operator=(const TagScanner&) = delete;

  qsizetype size() const { return n_; }

  QChar at(qsizetype i) const {
    ++steps_;
    return d_[i];
  }
  bool isQuote(qsizetype i) const {
    const QChar c = at(i);
    return c == QLatin1Char('"') || c == QLatin1Char('\'');
  }
  bool isWord(qsizetype i) const {
    const char16_t c = at(i).unicode();
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  }
  bool isSpace(qsizetype i) const { return EcmaText::isSpace(at(i)); }

  // The ASCII literal `lower` (lower-case) stands at i, letters compared without case.
  bool literalAt(qsizetype i, QLatin1StringView lower) const {
    if (i < 0 || i + lower.size() > n_) return false;
    for (qsizetype k = 0; k < lower.size(); ++k) {
      char16_t c = at(i + k).unicode();
      if (c >= 'A' && c <= 'Z') c = char16_t(c - 'A' + 'a');
      if (c != char16_t(lower[k].unicode())) return false;
    }
    return true;
  }
  // The first start of `lower` at or after `from`, or npos.
  qsizetype find(QLatin1StringView lower, qsizetype from) const {
    for (qsizetype i = std::max<qsizetype>(from, 0); i + lower.size() <= n_; ++i)
      if (literalAt(i, lower)) return i;
    return npos;
  }
  // The first `c` at or after `from`, or npos.
  qsizetype next(QChar c, qsizetype from) const {
    for (qsizetype i = std::max<qsizetype>(from, 0); i < n_; ++i)
      if (at(i) == c) return i;
    return npos;
  }
  // Whether any quote stands at or after `from`.
  bool hasQuoteFrom(qsizetype from) const { return lastQuote_ != npos && from <= lastQuote_; }
  // The first quote of either kind at or after `from`, or npos.
  qsizetype nextQuote(qsizetype from) const {
    if (from > lastQuote_) return npos;
    for (qsizetype i = from; i < n_; ++i)
      if (isQuote(i)) return i;
    return npos;
  }
  // The end of a tag's attribute run: the first ">" at or after `from`, or the end of the text.
  qsizetype tagEnd(qsizetype from) const {
    const qsizetype gt = next(QLatin1Char('>'), from);
    return gt == npos ? n_ : gt;
  }
  QString slice(qsizetype from, qsizetype to) const { return QString(d_ + from, to - from); }

 private:
  const QChar* d_;
  qsizetype n_;
  qsizetype lastQuote_ = npos;
  mutable qint64 steps_ = 0;  // added to the thread's count at the end (a thread-local is slow to reach)
};

// `property=` + quote + `og:` + word characters + quote at p: the name's bounds and the end.
struct PropertyAt {
  qsizetype nameStart = 0, nameEnd = 0, end = 0;
};
std::optional<PropertyAt> _propertyAt(const TagScanner& t, qsizetype p) {
  if (!t.literalAt(p, QLatin1StringView("property=")) || p + 9 >= t.size() || !t.isQuote(p + 9) ||
      !t.literalAt(p + 10, QLatin1StringView("og:")))
    return std::nullopt;
  qsizetype w = p + 13;
  while (w < t.size() && t.isWord(w)) ++w;
  if (w == p + 13 || w >= t.size() || !t.isQuote(w)) return std::nullopt;
  return PropertyAt{p + 13, w, w + 1};
}

// `content=` + quote at c (the value's closing quote is looked for by the caller).
bool _contentAt(const TagScanner& t, qsizetype c) {
  return t.literalAt(c, QLatin1StringView("content=")) && c + 8 < t.size() && t.isQuote(c + 8);
}

// Properties and contents standing in [from, to), in document order.
struct TagCandidates {
  QList<PropertyAt> properties;
  QList<qsizetype> contents;
};
TagCandidates _candidates(const TagScanner& t, qsizetype from, qsizetype to, bool properties = true) {
  TagCandidates out;
  for (qsizetype i = from; i < to; ++i) {
    const char16_t c = t.at(i).unicode() | 0x20;  // ASCII letters to lower case
    if (c == 'p' && properties) {
      if (auto p = _propertyAt(t, i)) out.properties.append(*p);
    } else if (c == 'c') {
      if (_contentAt(t, i)) out.contents.append(i);
    }
  }
  return out;
}

struct OgMatch {
  QString property, content;
  qsizetype end = 0;
};

// The next `<meta` followed by white space at or after `from`: the tag's start, or npos.
qsizetype _nextMetaWithSpace(const TagScanner& t, qsizetype from) {
  for (qsizetype s = t.find(QLatin1StringView("<meta"), from); s != npos;
       s = t.find(QLatin1StringView("<meta"), s + 1)) {
    if (s + 5 < t.size() && t.isSpace(s + 5)) return s;
  }
  return npos;
}

// Runs `match` over every `<meta` tag with white space after its name, in document order, and
// collects what it finds. `match` gets the candidates of the tag's attribute run (up to its ">").
// When a tag gives nothing, neither does any later start before that ">"; after a match, the
// search goes on past both the match and the ">".
template <typename Match>
QList<OgMatch> _eachMetaTag(const TagScanner& t, Match match) {
  QList<OgMatch> out;
  qsizetype pos = 0;
  for (qsizetype s = _nextMetaWithSpace(t, pos); s != npos; s = _nextMetaWithSpace(t, pos)) {
    const qsizetype end = t.tagEnd(s + 5);
    std::optional<OgMatch> found = match(_candidates(t, s + 6, end), end);
    pos = found ? std::max(found->end, end) : end;
    if (found) out.append(std::move(*found));
    if (pos >= t.size()) break;
  }
  return out;
}

// Property-first tags: `<meta\s+[^>]*property=["']og:(\w+)["'][^>]*content=["']([^"']*)["']`.
QList<OgMatch> _propertyFirst(const TagScanner& t) {
  return _eachMetaTag(t, [&t](const TagCandidates& cand, qsizetype) -> std::optional<OgMatch> {
    // The last content whose value is closed by a quote, then the last property before it.
    std::optional<qsizetype> content;
    for (qsizetype i = cand.contents.size() - 1; i >= 0 && !content; --i)
      if (t.hasQuoteFrom(cand.contents[i] + 9)) content = cand.contents[i];
    if (!content) return std::nullopt;
    for (qsizetype i = cand.properties.size() - 1; i >= 0; --i) {
      const PropertyAt& property = cand.properties[i];
      if (property.end > *content) continue;
      const qsizetype close = t.nextQuote(*content + 9);
      return OgMatch{t.slice(property.nameStart, property.nameEnd), t.slice(*content + 9, close), close + 1};
    }
    return std::nullopt;
  });
}

// Content-first tags: `<meta\s+[^>]*content=["']([^"']*)["'][^>]*property=["']og:(\w+)["']`.
QList<OgMatch> _contentFirst(const TagScanner& t) {
  return _eachMetaTag(t, [&t](const TagCandidates& cand, qsizetype end) -> std::optional<OgMatch> {
    for (qsizetype i = cand.contents.size() - 1; i >= 0; --i) {
      const qsizetype c = cand.contents[i];
      const qsizetype close = t.nextQuote(c + 9);
      if (close == npos) continue;
      std::optional<PropertyAt> property;
      if (close < end) {
        // The property run ends at the same ">": the tag's last property, if it stands after.
        if (!cand.properties.isEmpty() && cand.properties.back().nameStart - 13 > close)
          property = cand.properties.back();
      } else {
        // Only the last content's value runs past the tag's ">": its properties follow it.
        const TagCandidates after = _candidates(t, close + 1, t.tagEnd(close + 1));
        if (!after.properties.isEmpty()) property = after.properties.back();
      }
      if (property) return OgMatch{t.slice(property->nameStart, property->nameEnd), t.slice(c + 9, close), property->end};
    }
    return std::nullopt;
  });
}

// A charset value: the longest run of characters that are no quote, blank or ";" (nor ">" when
// `stopAtTagEnd`).
struct CharsetValue {
  const TagScanner& t;
  bool stopAtTagEnd;

  bool at(qsizetype i) const {
    if (i >= t.size()) return false;
    const QChar c = t.at(i);
    return c != QLatin1Char('"') && c != QLatin1Char('\'') && c != QLatin1Char(';') && !EcmaText::isSpace(c) &&
           !(stopAtTagEnd && c == QLatin1Char('>'));
  }
  QString read(qsizetype from) const {
    qsizetype e = from;
    while (at(e)) ++e;
    return t.slice(from, e);
  }
};

// Where the value of the last "charset=" in [from, to) begins (after a quote when `quoted` allows
// one), or npos.
qsizetype _lastCharsetIn(const TagScanner& t, qsizetype from, qsizetype to, const CharsetValue& value, bool quoted) {
  qsizetype found = npos;
  for (qsizetype x = from; x + 8 <= to; ++x) {
    if ((t.at(x).unicode() | 0x20) != 'c' || !t.literalAt(x, QLatin1StringView("charset="))) continue;
    qsizetype v = x + 8;
    if (quoted && v < t.size() && t.isQuote(v) && value.at(v + 1)) ++v;
    if (value.at(v)) found = v;
  }
  return found;
}

// The value `find` picks in the first `<meta` tag that has one; `find` gets the tag's attribute
// run [from, end). When a tag has none, neither has any later start before its ">".
template <typename Find>
QString _firstMetaCharset(const TagScanner& t, bool stopAtTagEnd, Find find) {
  const CharsetValue value{t, stopAtTagEnd};
  qsizetype pos = 0;
  for (qsizetype s = t.find(QLatin1StringView("<meta"), pos); s != npos; s = t.find(QLatin1StringView("<meta"), pos)) {
    const qsizetype end = t.tagEnd(s + 5);
    const qsizetype v = find(s + 5, end, value);
    if (v != npos) return value.read(v);
    pos = end;
    if (pos >= t.size()) break;
  }
  return {};
}

// `<meta[^>]*charset=["']?([^"'\s;>]+)`: group 1 of the first match (the last "charset=" of the tag).
QString _metaCharset(const TagScanner& t) {
  return _firstMetaCharset(t, true, [&t](qsizetype from, qsizetype end, const CharsetValue& value) {
    return _lastCharsetIn(t, from, end, value, true);
  });
}

// `<meta[^>]*content=["'][^"']*charset=([^"'\s;]+)`: group 1 of the first match: the last content
// of the tag whose value, up to its closing quote (or the end of the page), holds a "charset=".
QString _contentCharset(const TagScanner& t) {
  return _firstMetaCharset(t, false, [&t](qsizetype from, qsizetype end, const CharsetValue& value) {
    const TagCandidates cand = _candidates(t, from, end, false);
    for (qsizetype i = cand.contents.size() - 1; i >= 0; --i) {
      const qsizetype run = cand.contents[i] + 9;
      const qsizetype close = t.nextQuote(run);
      const qsizetype v = _lastCharsetIn(t, run, close == npos ? t.size() : close, value, false);
      if (v != npos) return v;
    }
    return npos;
  });
}

// `<title[^>]*>([^<]+)</title>`: group 1 of the first match.
std::optional<QString> _title(const TagScanner& t) {
  qsizetype pos = 0;
  for (qsizetype s = t.find(QLatin1StringView("<title"), pos); s != npos;
       s = t.find(QLatin1StringView("<title"), pos)) {
    const qsizetype gt = t.next(QLatin1Char('>'), s + 6);
    if (gt == npos) return std::nullopt;
    const qsizetype lt = t.next(QLatin1Char('<'), gt + 1);
    if (lt == npos) return std::nullopt;
    if (lt > gt + 1 && t.literalAt(lt, QLatin1StringView("</title>"))) return t.slice(gt + 1, lt);
    pos = gt + 1;  // every start before this ">" fails the same way
  }
  return std::nullopt;
}

// Case-sensitive: "&#X41;" is not a reference.
const QRegularExpression& _htmlEntityRegex() {
  static const QRegularExpression re(
      QStringLiteral("&(#x([0-9a-fA-F]+)|#([0-9]+)|([A-Za-z0-9_]+));"));
  return re;
}

QString _fromCodePoint(qint64 code) {
  if (code > 0xFFFF) {
    const char32_t c = char32_t(code);
    return QString::fromUcs4(&c, 1);
  }
  return QString(QChar(char16_t(code)));
}

QString _group1Lower(const QRegularExpression& re, const QString& text) {
  const QRegularExpressionMatch m = re.match(text);
  return m.hasMatch() ? m.captured(1).toLower() : QString();
}

}  // namespace

QString LinkPreviewParser::declaredCharset(const QString& text) {
  const TagScanner scanner(text);
  QString declared = _metaCharset(scanner);
  if (declared.isEmpty()) declared = _contentCharset(scanner);
  return declared.toLower();
}

QString LinkPreviewParser::decodeBody(const QByteArray& body, const QByteArray& contentType) {
  const QString headerCharset =
      _group1Lower(_headerCharsetRegex(), QString::fromLatin1(contentType));
  const QString text = QString::fromUtf8(body);
  if (headerCharset == QLatin1String("utf-8") || headerCharset == QLatin1String("utf8")) return text;
  const QString declared = declaredCharset(text);
  if (declared == QLatin1String("euc-kr") || declared == QLatin1String("euckr")) {
    // Read Korean pages as what they say they are when the platform has the codec; otherwise
    // one byte per character, as the pages were read before.
    QStringDecoder euckr("EUC-KR");
    if (euckr.isValid()) {
      QString decoded = euckr.decode(body);
      if (!euckr.hasError()) return decoded;
    }
    return QString::fromLatin1(body);
  }
  return text;
}

QHash<QString, QString> LinkPreviewParser::parseOgTags(const QString& html) {
  const TagScanner scanner(html);
  QHash<QString, QString> tags;
  for (OgMatch& m : _propertyFirst(scanner)) tags.insert(m.property, m.content);
  for (OgMatch& m : _contentFirst(scanner))
    if (!tags.contains(m.property)) tags.insert(m.property, m.content);
  return tags;
}

std::optional<QString> LinkPreviewParser::parseTitleTag(const QString& html) {
  const TagScanner scanner(html);
  const std::optional<QString> title = _title(scanner);
  if (!title) return std::nullopt;
  return EcmaText::trim(*title);
}

qint64 LinkPreviewParser::stepsForTest() { return t_steps; }

void LinkPreviewParser::resetStepsForTest() { t_steps = 0; }

std::optional<QString> LinkPreviewParser::decodeHtmlEntities(const QString& text) {
  QString out;
  qsizetype last = 0;
  auto it = _htmlEntityRegex().globalMatch(text);
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    out += QStringView(text).mid(last, m.capturedStart() - last);
    last = m.capturedEnd();
    QString replacement = m.captured(0);
    bool ok = false;
    qint64 code = -1;
    if (m.capturedLength(2) > 0) {
      code = m.captured(2).toLongLong(&ok, 16);
    } else if (m.capturedLength(3) > 0) {
      code = m.captured(3).toLongLong(&ok, 10);
    } else {
      const QString name = m.captured(4).toLower();
      if (name == QLatin1String("amp")) replacement = QStringLiteral("&");
      else if (name == QLatin1String("lt")) replacement = QStringLiteral("<");
      else if (name == QLatin1String("gt")) replacement = QStringLiteral(">");
      else if (name == QLatin1String("quot")) replacement = QStringLiteral("\"");
      else if (name == QLatin1String("apos")) replacement = QStringLiteral("'");
      else if (name == QLatin1String("nbsp")) replacement = QString(QChar(0x00A0));
    }
    if (ok) {
      if (code > 0x10FFFF) return std::nullopt;
      replacement = _fromCodePoint(code);
    }
    out += replacement;
  }
  out += QStringView(text).mid(last);
  return out;
}

std::optional<LinkPreviewData> LinkPreviewParser::extractPreviewData(const QString& url,
                                                                     const QString& domain,
                                                                     const QString& html) {
  const QHash<QString, QString> og = parseOgTags(html);
  std::optional<QString> title;
  if (og.contains(QStringLiteral("title"))) title = og.value(QStringLiteral("title"));
  else title = parseTitleTag(html);
  std::optional<QString> description;
  if (og.contains(QStringLiteral("description"))) description = og.value(QStringLiteral("description"));
  std::optional<QString> image;
  if (og.contains(QStringLiteral("image"))) image = og.value(QStringLiteral("image"));

  for (std::optional<QString>* field : {&title, &description, &image}) {
    if (!*field) continue;
    *field = decodeHtmlEntities(**field);
    if (!*field) return std::nullopt;
  }

  if (image && !image->startsWith(QLatin1String("http"))) {
    const QUrl page(url);
    QString host = page.host();
    if (host.contains(QLatin1Char(':'))) host = QLatin1Char('[') + host + QLatin1Char(']');
    if (image->startsWith(QLatin1String("//"))) {
      image = page.scheme() + QLatin1Char(':') + *image;
    } else if (image->startsWith(QLatin1Char('/'))) {
      image = page.scheme() + QStringLiteral("://") + host + *image;
    }
  }
  // Card images are loaded from the network: only a web address with a host is kept, never a
  // data:, file:, javascript: or relative value.
  if (image) {
    const QUrl parsed(*image);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || parsed.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
      image.reset();
  }

  LinkPreviewData data;
  data.url = url;
  data.domain = domain;
  data.title = title;
  data.description = description;
  data.imageUrl = image;
  return data;
}

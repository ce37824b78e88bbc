#include "core/links/link_preview_parser.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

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

const QRegularExpression& _charsetRegex() {
  static const QRegularExpression re(_ci("<meta") + QStringLiteral("[^>]*") + _ci("charset=") +
                                     QStringLiteral("[\"']?([^\"'") + _space() +
                                     QStringLiteral(";>]+)"));
  return re;
}

const QRegularExpression& _contentTypeCharsetRegex() {
  static const QRegularExpression re(_ci("<meta") + QStringLiteral("[^>]*") + _ci("content=") +
                                     QStringLiteral("[\"'][^\"']*") + _ci("charset=") +
                                     QStringLiteral("([^\"'") + _space() + QStringLiteral(";]+)"));
  return re;
}

const QRegularExpression& _ogTagRegex() {
  static const QRegularExpression re(
      _ci("<meta") + QStringLiteral("[") + _space() + QStringLiteral("]+[^>]*") +
      _ci("property=") + QStringLiteral("[\"']") + _ci("og:") +
      QStringLiteral("([A-Za-z0-9_]+)[\"'][^>]*") + _ci("content=") +
      QStringLiteral("[\"']([^\"']*)[\"']"));
  return re;
}

const QRegularExpression& _ogTagRegexReverse() {
  static const QRegularExpression re(
      _ci("<meta") + QStringLiteral("[") + _space() + QStringLiteral("]+[^>]*") +
      _ci("content=") + QStringLiteral("[\"']([^\"']*)[\"'][^>]*") + _ci("property=") +
      QStringLiteral("[\"']") + _ci("og:") + QStringLiteral("([A-Za-z0-9_]+)[\"']"));
  return re;
}

const QRegularExpression& _titleRegex() {
  static const QRegularExpression re(_ci("<title") + QStringLiteral("[^>]*>([^<]+)") +
                                     _ci("</title>"));
  return re;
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

QString LinkPreviewParser::decodeBody(const QByteArray& body, const QByteArray& contentType) {
  const QString headerCharset =
      _group1Lower(_headerCharsetRegex(), QString::fromLatin1(contentType));
  const QString text = QString::fromUtf8(body);
  if (headerCharset == QLatin1String("utf-8") || headerCharset == QLatin1String("utf8")) return text;
  QString declared = _group1Lower(_charsetRegex(), text);
  if (declared.isEmpty()) declared = _group1Lower(_contentTypeCharsetRegex(), text);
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
  QHash<QString, QString> tags;
  auto forward = _ogTagRegex().globalMatch(html);
  while (forward.hasNext()) {
    const QRegularExpressionMatch m = forward.next();
    tags.insert(m.captured(1), m.captured(2));
  }
  auto reverse = _ogTagRegexReverse().globalMatch(html);
  while (reverse.hasNext()) {
    const QRegularExpressionMatch m = reverse.next();
    if (!tags.contains(m.captured(2))) tags.insert(m.captured(2), m.captured(1));
  }
  return tags;
}

std::optional<QString> LinkPreviewParser::parseTitleTag(const QString& html) {
  const QRegularExpressionMatch m = _titleRegex().match(html);
  if (!m.hasMatch()) return std::nullopt;
  return EcmaText::trim(m.captured(1));
}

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

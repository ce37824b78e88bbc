#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

#include "core/links/link_preview_data.h"

// Reading a fetched page into a link preview: the body's charset, Open Graph tags, the title
// element and character references. Pure functions, safe on any thread; the fetching is
// LinkPreviewService's. The tags are found by a scanner in time linear in the page (a hostile
// page cannot make it backtrack).
class LinkPreviewParser {
 public:
  // The page text. UTF-8 (malformed bytes become U+FFFD) unless the header names no UTF-8
  // charset and the page's meta tags declare "euc-kr"/"euckr".
  static QString decodeBody(const QByteArray& body, const QByteArray& contentType);

  // Title (og:title, else the title element), description and image of the page, entities
  // decoded, the image made absolute for "//" and "/" forms and dropped unless it is an
  // http(s) address with a host. None when a character reference names no character.
  static std::optional<LinkPreviewData> extractPreviewData(const QString& url, const QString& domain,
                                                           const QString& html);

  // The charset a page's meta tags declare (`<meta ... charset=x` first, else the charset inside a
  // meta content attribute), lower-cased; empty when none.
  static QString declaredCharset(const QString& text);

  // Open Graph properties: property-first tags, the later one winning; then content-first tags
  // add properties not seen yet, the first one winning.
  static QHash<QString, QString> parseOgTags(const QString& html);

  // The first title element's text, ECMAScript white space trimmed.
  static std::optional<QString> parseTitleTag(const QString& html);

  // Replaces "&#xHH;", "&#DD;" and the names amp, lt, gt, quot, apos, nbsp (any case). Unknown
  // names and numbers too large to read stay as written. None for a code point above U+10FFFF.
  static std::optional<QString> decodeHtmlEntities(const QString& text);

  // Characters the tag scanner has looked at on this thread since the last reset (tests count
  // work with it; it is not a time).
  static qint64 stepsForTest();
  static void resetStepsForTest();
};

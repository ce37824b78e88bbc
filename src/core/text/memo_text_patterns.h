#pragma once

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QUrl>
#include <optional>

#include "core/text/link_span.h"

// The patterns that memo texts are read with, compiled once and shared by every view, with the
// meanings they had in an ECMAScript engine (\s and \d spelt out, no Unicode properties):
//   secured placeholder  \{\{SECURED:(\d+)\}\}          case-sensitive; group 1 the segment index
//   web address          https?://[^\s<>\[\]{}|\\^`"]+    scheme in any letter case
//   hashtag              #\S+                             the number sign and every non-blank after it
class MemoTextPatterns {
 public:
  MemoTextPatterns() = delete;

  static const QRegularExpression& securedPlaceholder();
  static const QRegularExpression& url();
  static const QRegularExpression& hashtag();

  // Whether the text holds a secured placeholder anywhere.
  static bool hasSecuredPlaceholder(const QString& text);

  // The segment index of a placeholder's group 1; none when it is too large to be a number.
  static std::optional<int> segmentIndex(const QString& digits);

  // The text cut into plain, url and hashtag spans that cover it in order. A hashtag wholly inside
  // a web address stays part of the address; a match that starts inside an earlier one is dropped.
  // An empty text gives no spans.
  static QList<LinkSpan> linkSpans(const QString& text);

  // The address to hand to the browser: the text parsed strictly as a URL whose scheme, lower-cased,
  // is http or https. Anything else (javascript:, file:, unparsable) is none and is never opened.
  static std::optional<QUrl> openableUrl(const QString& text);
};

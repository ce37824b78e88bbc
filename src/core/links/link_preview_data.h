#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

// The link card of one URL: what a page says about itself. `url` is the URL exactly as it was
// asked for; `domain` its host (or the whole text when it is no URL).
class LinkPreviewData {
 public:
  QString url;
  std::optional<QString> title;
  std::optional<QString> description;
  std::optional<QString> imageUrl;
  QString domain;

  // Exactly the keys "url", "title", "description", "imageUrl" and "domain"; absent values are
  // null QVariants.
  QVariantMap toMap() const;
  // None when "url" or "domain" is not a text, or another key holds something but a text or null.
  static std::optional<LinkPreviewData> fromMap(const QVariantMap& map);

  bool operator==(const LinkPreviewData&) const = default;
};

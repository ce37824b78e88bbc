/*
 * Converts a LinkPreviewData to and from a QVariantMap. The optional texts are written as null
 * QVariants, and on reading, a missing or null value counts as absent while any other non-text
 * type rejects the whole map.
 */
#include "core/links/link_preview_data.h"

namespace {

QVariant _optionalText(const std::optional<QString>& v) {
  return v ? QVariant(*v) : QVariant();
}

bool _isText(const QVariant& v) { return v.typeId() == QMetaType::QString; }

// A text, null, or (for anything else) a failure.
bool _readOptional(const QVariantMap& map, const QString& key, std::optional<QString>* out) {
  const QVariant v = map.value(key);
  // A missing key yields an invalid QVariant, so a map without "title" reads the same as one
  // holding null.
  if (!v.isValid() || v.isNull()) {
    out->reset();
    return true;
  }
  if (!_isText(v)) return false;
  *out = v.toString();
  return true;
}

}  // namespace

QVariantMap LinkPreviewData::toMap() const {
  QVariantMap map;
  map.insert(QStringLiteral("url"), url);
  map.insert(QStringLiteral("title"), _optionalText(title));
  map.insert(QStringLiteral("description"), _optionalText(description));
  map.insert(QStringLiteral("imageUrl"), _optionalText(imageUrl));
  map.insert(QStringLiteral("domain"), domain);
  return map;
}

std::optional<LinkPreviewData> LinkPreviewData::fromMap(const QVariantMap& map) {
  const QVariant url = map.value(QStringLiteral("url"));
  const QVariant domain = map.value(QStringLiteral("domain"));
  // typeId must be exactly QString: a QByteArray or a number under "url" makes the map unreadable
  // rather than converted.
  if (!_isText(url) || !_isText(domain)) return std::nullopt;
  LinkPreviewData data;
  data.url = url.toString();
  data.domain = domain.toString();
  // The chain stops at the first optional key holding a non-text, and the partly filled data is
  // discarded.
  if (!_readOptional(map, QStringLiteral("title"), &data.title) ||
      !_readOptional(map, QStringLiteral("description"), &data.description) ||
      !_readOptional(map, QStringLiteral("imageUrl"), &data.imageUrl))
    return std::nullopt;
  return data;
}

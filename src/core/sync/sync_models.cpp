/*
 * Converts the sync records to and from JSON objects. Message type names map to enum values by
 * their position in one name table. A message is written with "type" before "payload". Every
 * reader checks the kind of each member and throws std::invalid_argument on a mismatch, and the
 * digest and tombstone readers share one helper that names the record and the key in its error.
 */
#include "core/sync/sync_models.h"

#include <QJsonDocument>
#include <array>
#include <stdexcept>

namespace {

// A name's index here is its SyncMessageType value, in both directions, so the order must match
// the enumerators. A new type needs its name at the same position, and the array size must grow
// with it.
constexpr std::array<const char*, 10> kTypeNames = {"syncRequest", "syncResponse", "memoData", "fileHeader", "fileChunk",
                                                    "fileAck",     "syncComplete", "error",    "ping",       "pong"};

// A missing member is undefined, not a string, so it throws as well, for example with 'MemoDigest:
// "id" must be a text'.
QString requireText(const QJsonObject& json, const char* key, const char* record) {
  const QJsonValue v = json.value(QLatin1String(key));
  if (!v.isString()) throw std::invalid_argument(std::string(record) + ": \"" + key + "\" must be a text");
  return v.toString();
}

}  // namespace

// Indexes the table with the enum's underlying value, e.g. fileAck (5) gives "fileAck".
QString syncMessageTypeName(SyncMessageType type) { return QLatin1String(kTypeNames[static_cast<size_t>(type)]); }

// A linear scan over the names with exact, case-sensitive comparison, so "Ping" or "" gives none.
std::optional<SyncMessageType> syncMessageTypeFromName(const QString& name) {
  for (size_t i = 0; i < kTypeNames.size(); ++i) {
    if (name == QLatin1String(kTypeNames[i])) return static_cast<SyncMessageType>(i);
  }
  return std::nullopt;
}

QJsonObject SyncMessage::toJson() const {
  QJsonObject o;
  o.insert(QStringLiteral("type"), syncMessageTypeName(type));
  o.insert(QStringLiteral("payload"), payload);
  return o;
}

QByteArray SyncMessage::toCompactJson() const {
  // QJsonObject would sort "payload" before "type"; the form puts "type" first. Readers look
  // members up by name, so the payload's own members keep QJsonObject's order.
  return QByteArrayLiteral("{\"type\":\"") + syncMessageTypeName(type).toLatin1() + QByteArrayLiteral("\",\"payload\":") +
         QJsonDocument(payload).toJson(QJsonDocument::Compact) + '}';
}

SyncMessage SyncMessage::fromJson(const QJsonObject& json) {
  const QJsonValue type = json.value(QLatin1String("type"));
  // A type that is not a string, such as a number or a missing member, is treated like an unknown
  // name and throws the same error.
  const std::optional<SyncMessageType> parsed = type.isString() ? syncMessageTypeFromName(type.toString()) : std::nullopt;
  if (!parsed) throw std::invalid_argument("SyncMessage: unknown type");
  SyncMessage m;
  m.type = *parsed;
  const QJsonValue payload = json.value(QLatin1String("payload"));
  // A missing or null payload leaves m.payload as an empty object; an array, string, number or
  // bool throws.
  if (payload.isObject()) {
    m.payload = payload.toObject();
  } else if (!payload.isUndefined() && !payload.isNull()) {
    throw std::invalid_argument("SyncMessage: \"payload\" must be an object");
  }
  return m;
}

QJsonObject MemoDigest::toJson() const {
  QJsonObject o;
  o.insert(QStringLiteral("id"), id);
  o.insert(QStringLiteral("createdAt"), createdAt);
  // When there is no updatedAt the member is left out rather than written as null. fromJson
  // accepts both forms, so a round trip gives an equal digest.
  if (updatedAt) o.insert(QStringLiteral("updatedAt"), *updatedAt);
  return o;
}

MemoDigest MemoDigest::fromJson(const QJsonObject& json) {
  MemoDigest d;
  d.id = requireText(json, "id", "MemoDigest");
  d.createdAt = requireText(json, "createdAt", "MemoDigest");
  const QJsonValue updated = json.value(QLatin1String("updatedAt"));
  if (updated.isString()) {
    d.updatedAt = updated.toString();
  } else if (!updated.isUndefined() && !updated.isNull()) {
    throw std::invalid_argument("MemoDigest: \"updatedAt\" must be a text or null");
  }
  return d;
}

QJsonObject Tombstone::toJson() const {
  QJsonObject o;
  o.insert(QStringLiteral("memoId"), memoId);
  o.insert(QStringLiteral("deletedAt"), deletedAt);
  return o;
}

Tombstone Tombstone::fromJson(const QJsonObject& json) {
  // The braced initializer evaluates left to right, so a bad memoId throws before deletedAt is
  // looked at.
  return {requireText(json, "memoId", "Tombstone"), requireText(json, "deletedAt", "Tombstone")};
}

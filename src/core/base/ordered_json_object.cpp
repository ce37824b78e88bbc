/*
 * Builds JSON object text by hand so member order is kept. insert keeps a list of pairs, and
 * toCompactJson writes each key and value through compact, which borrows QJsonDocument's escaping.
 */
#include "core/base/ordered_json_object.h"

#include <QJsonArray>
#include <QJsonDocument>

// A linear search: a repeated key replaces the value in place, so a member keeps the position of
// its first insertion.
void OrderedJsonObject::insert(const QString& key, const QJsonValue& value) {
  for (auto& m : members_) {
    if (m.first == key) {
      m.second = value;
      return;
    }
  }
  members_.append({key, value});
}

QByteArray OrderedJsonObject::compact(const QJsonValue& value) {
  // QJsonDocument writes arrays and objects only: wrap the value and cut the brackets off.
  const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
  return wrapped.mid(1, wrapped.size() - 2);
}

QByteArray OrderedJsonObject::toCompactJson() const {
  QByteArray out = "{";
  bool first = true;
  for (const auto& [key, value] : members_) {
    if (!first) out += ',';
    first = false;
    out += compact(QJsonValue(key));
    out += ':';
    out += compact(value);
  }
  out += '}';
  return out;
}

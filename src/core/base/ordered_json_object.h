#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>

// A JSON object that keeps its members in insertion order when written (QJsonObject sorts them).
// For the texts whose member order is part of their form: memo sync maps, the stored peer list.
class OrderedJsonObject {
 public:
  void insert(const QString& key, const QJsonValue& value);
  const QList<QPair<QString, QJsonValue>>& members() const { return members_; }

  // Compact JSON text (no white space), members in insertion order.
  QByteArray toCompactJson() const;

  // Compact JSON text of any value (nested objects in QJsonObject's own order).
  static QByteArray compact(const QJsonValue& value);

 private:
  QList<QPair<QString, QJsonValue>> members_;
};

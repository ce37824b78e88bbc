#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <optional>

// Kinds of sensitive data, declared in order of priority (highest first).
enum class SensitiveCategory { nationalId, cardNumber, phone, bankAccount, email };

inline size_t qHash(SensitiveCategory c, size_t seed = 0) noexcept {
  return ::qHash(static_cast<int>(c), seed);
}

using SensitiveCategorySet = QSet<SensitiveCategory>;

namespace SensitiveCategories {

// Every category, highest priority first.
const QList<SensitiveCategory>& all();

// The value name ("nationalId", "cardNumber", ...), as used in the settings key "sensitive_<name>".
QString name(SensitiveCategory c);

std::optional<SensitiveCategory> fromName(const QString& name);

// 0 is the highest priority.
inline int priority(SensitiveCategory c) { return static_cast<int>(c); }

}  // namespace SensitiveCategories

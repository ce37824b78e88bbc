/*
 * Maps sensitive categories to and from their setting names; all() fixes the priority-ordered list
 * that fromName searches.
 */
#include "core/security/sensitive/sensitive_category.h"

namespace SensitiveCategories {

const QList<SensitiveCategory>& all() {
  // Built once on first use, listed in enum order, which priority() treats as highest first.
  static const QList<SensitiveCategory> list{SensitiveCategory::nationalId, SensitiveCategory::cardNumber,
                                             SensitiveCategory::phone, SensitiveCategory::bankAccount,
                                             SensitiveCategory::email};
  return list;
}

QString name(SensitiveCategory c) {
  switch (c) {
    case SensitiveCategory::nationalId: return QStringLiteral("nationalId");
    case SensitiveCategory::cardNumber: return QStringLiteral("cardNumber");
    case SensitiveCategory::phone: return QStringLiteral("phone");
    case SensitiveCategory::bankAccount: return QStringLiteral("bankAccount");
    case SensitiveCategory::email: return QStringLiteral("email");
  }
  // Reached only for a value outside the enum; gives an empty name.
  return {};
}

std::optional<SensitiveCategory> fromName(const QString& n) {
  for (SensitiveCategory c : all()) {
    // Exact, case-sensitive match; "Phone" gives nullopt.
    if (name(c) == n) return c;
  }
  return std::nullopt;
}

}  // namespace SensitiveCategories

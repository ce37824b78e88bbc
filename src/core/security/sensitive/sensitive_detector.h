#pragma once

#include <QList>
#include <QString>

#include "core/security/sensitive/sensitive_category.h"
#include "core/security/sensitive/sensitive_match.h"
#include "core/text/text_range.h"

// Finds national identity numbers, card numbers, phone numbers, bank accounts and e-mail
// addresses in typed text. Stateless apart from its patterns, which are compiled once.
class SensitiveDetector {
 public:
  SensitiveDetector() = delete;

  // The matches of the enabled categories, sorted by start. A match that overlaps a range in
  // `excluded` is dropped; of two overlapping matches the higher category wins (a disabled
  // category still wins and is dropped afterwards). Offsets are UTF-16 code units.
  static QList<SensitiveMatch> detect(const QString& text, const SensitiveCategorySet& enabled,
                                      const QList<TextRange>& excluded = {});

  // The pattern source of a category (ECMAScript meanings spelled out for PCRE2).
  static QString patternSource(SensitiveCategory c);
};

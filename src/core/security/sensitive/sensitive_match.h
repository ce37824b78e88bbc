#pragma once

#include <QString>

#include "core/security/sensitive/sensitive_category.h"
#include "core/text/text_range.h"

// One detected piece of sensitive data: its category, its range in the text and the matched text.
struct SensitiveMatch {
  SensitiveCategory category = SensitiveCategory::nationalId;
  TextRange range;
  QString text;

  friend bool operator==(const SensitiveMatch&, const SensitiveMatch&) = default;
};

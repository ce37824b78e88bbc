#pragma once

#include <QString>

#include "core/text/text_range.h"

// What a text field edits: the text, the selection (base and extent, -1 when there is none) and
// the composing region of an input method (-1 when there is none). Offsets are UTF-16 code units.
struct TextEditingValue {
  QString text;
  TextRange selection{-1, -1};
  TextRange composing{-1, -1};

  friend bool operator==(const TextEditingValue&, const TextEditingValue&) = default;
};

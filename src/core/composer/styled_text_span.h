#pragma once

#include <QtGlobal>

// One piece of the composer's text as it is drawn: plain, a hashtag (blue text) or secured (grey
// background). Pieces are in text order, do not overlap and together cover the whole text.
struct StyledTextSpan {
  enum class Kind { plain, hashtag, secured };

  qsizetype start = 0;
  qsizetype end = 0;
  Kind kind = Kind::plain;

  friend bool operator==(const StyledTextSpan&, const StyledTextSpan&) = default;
};

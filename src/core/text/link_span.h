#pragma once

#include <QString>
#include <QtGlobal>

// One piece of a memo text as the card draws it: plain text, a web address or a hashtag.
// Offsets are UTF-16 code units of the text it was built from, end exclusive.
struct LinkSpan {
  enum class Kind { plain, url, hashtag };

  qsizetype start = 0;
  qsizetype end = 0;
  Kind kind = Kind::plain;
  QString text;

  friend bool operator==(const LinkSpan&, const LinkSpan&) = default;
};

#pragma once

#include <QtGlobal>

// A stretch of text in UTF-16 code units (QString offsets), end exclusive.
struct TextRange {
  qsizetype start = -1;
  qsizetype end = -1;

  constexpr TextRange() = default;
  constexpr TextRange(qsizetype s, qsizetype e) : start(s), end(e) {}

  constexpr qsizetype length() const { return end - start; }
  constexpr bool isValid() const { return start >= 0 && end >= 0; }
  constexpr bool isCollapsed() const { return start == end; }

  // Each starts before the other ends; ranges that only touch do not overlap.
  constexpr bool overlaps(const TextRange& o) const { return start < o.end && o.start < end; }

  friend constexpr bool operator==(const TextRange&, const TextRange&) = default;
};

#pragma once

#include <cstddef>

namespace boxwell {

// Decides after a successful write whether a box is rewritten without its superseded frames.
using CompactionStrategy = bool (*)(std::size_t entries, std::size_t deletedEntries);

// True when more than 60 entries were superseded and they are more than 15 % of the live
// entries (both strict; computed in floating point, so 0 live entries give an infinite ratio).
// 61 deleted with 406 live compact, with 407 they do not; 90 with 600 (exactly 0.15) do not.
inline bool defaultCompactionStrategy(std::size_t entries, std::size_t deletedEntries) {
  if (deletedEntries <= 60) return false;
  double ratio = static_cast<double>(deletedEntries) / static_cast<double>(entries);
  return ratio > 0.15;
}

}  // namespace boxwell

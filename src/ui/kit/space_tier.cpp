#include "ui/kit/space_tier.h"

// Thresholds are inclusive lower bounds: 600 gives spacious, 599.5 comfortable, 299 minimal.
SpaceTier spaceTierForHeight(double availableHeight) {
  if (availableHeight >= 600) return SpaceTier::spacious;
  if (availableHeight >= 450) return SpaceTier::comfortable;
  if (availableHeight >= 300) return SpaceTier::compact;
  return SpaceTier::minimal;
}

const char* spaceTierName(SpaceTier tier) {
  switch (tier) {
    case SpaceTier::minimal: return "minimal";
    case SpaceTier::compact: return "compact";
    case SpaceTier::comfortable: return "comfortable";
    case SpaceTier::spacious: return "spacious";
  }
  // Reached only for a value that is none of the four named tiers.
  return "?";
}

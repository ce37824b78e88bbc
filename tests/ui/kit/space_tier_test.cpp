/*
 * Checks spaceTierForHeight against its bounds, each inclusive at its lower end: 600 and up is
 * spacious, 450 up to 600 comfortable, 300 up to 450 compact, and anything lower minimal. The
 * 599.9 case shows that a fractional height just under a bound drops to the lower tier.
 */
#include <gtest/gtest.h>

#include "ui/kit/space_tier.h"

TEST(SpaceTierTest, TierFollowsAvailableHeight) {
  struct Case {
    double height;
    SpaceTier tier;
  };
  const Case cases[] = {
      {2000, SpaceTier::spacious},  {600, SpaceTier::spacious},  {599.9, SpaceTier::comfortable},
      {450, SpaceTier::comfortable}, {449, SpaceTier::compact},   {300, SpaceTier::compact},
      {299, SpaceTier::minimal},    {0, SpaceTier::minimal},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(spaceTierForHeight(c.height), c.tier) << "height " << c.height << " gave "
                                                    << spaceTierName(spaceTierForHeight(c.height));
  }
}

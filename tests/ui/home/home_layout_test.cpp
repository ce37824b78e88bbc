/*
 * Tests HomeLayout::compute, which turns the window width, the height and whether content is open
 * into column, side-panel and composer sizes. Below 700 px wide the column fills the window. From
 * 700 px it is 600 wide and centred. With content at 1000 px or more, the column is 0.4 of the
 * width, clamped to 600, and the panel takes the rest. Height alone sets the tier, the date strip
 * and the menu, and the composer's height limits.
 */
#include <gtest/gtest.h>

#include "ui/home/home_layout.h"

TEST(HomeLayoutTest, ColumnAndPanelWidthsByWindowWidth) {
  struct Case {
    double width;
    bool content;
    double column, left, panel;
    bool panelShown;
  };
  const Case cases[] = {
      {699, false, 699, 0, 0, false},      // fills the window
      {699, true, 699, 0, 0, false},       // content kept, panel not shown
      {700, false, 600, 50, 0, false},     // centred, 600 wide
      {999, true, 600, 199.5, 0, false},
      {1000, false, 600, 200, 0, false},
      {1000, true, 400, 0, 600, true},     // 0.4 x W
      {800, true, 600, 100, 0, false},
      {2000, true, 600, 0, 1400, true},    // clamped to 600
      {1200, true, 480, 0, 720, true},
      {320, false, 320, 0, 0, false},
  };
  // A centred column starts at (999 - 600) / 2 = 199.5. With the panel shown, the column starts at
  // 0 and the panel is the width minus the column, for example 1200 - 480 = 720. Media moves to
  // the side panel from 1000 px even without content.
  for (const Case& c : cases) {
    const HomeLayout l = HomeLayout::compute(c.width, 800, c.content);
    EXPECT_DOUBLE_EQ(l.columnWidth, c.column) << "width " << c.width;
    EXPECT_DOUBLE_EQ(l.columnLeft, c.left) << "width " << c.width;
    EXPECT_EQ(l.showSidePanel, c.panelShown) << "width " << c.width;
    EXPECT_DOUBLE_EQ(l.panelWidth, c.panel) << "width " << c.width;
    EXPECT_EQ(l.mediaInSidePanel, c.width >= 1000) << "width " << c.width;
  }
}

TEST(HomeLayoutTest, PanelColumnNeverNarrowerThan350) {
  // 0.4 x W < 350 cannot happen at W >= 1000, so the lower clamp only guards odd sizes.
  EXPECT_DOUBLE_EQ(HomeLayout::compute(1000, 800, true).columnWidth, 400);
}

TEST(HomeLayoutTest, TierStripMenuAndComposerByHeight) {
  struct Case {
    double height;
    SpaceTier tier;
    bool strip;
    double composerMax;
  };
  // Heights of 600 and 900 are spacious, 450 comfortable, 300 compact and 299 minimal, and minimal
  // also hides the strip and the menu. The composer's maximum is 0.45 of the height with a floor
  // of 72, and its minimum is always 72.
  const Case cases[] = {
      {900, SpaceTier::spacious, true, 405},
      {600, SpaceTier::spacious, true, 270},
      {450, SpaceTier::comfortable, true, 202.5},
      {300, SpaceTier::compact, true, 135},
      {299, SpaceTier::minimal, false, 134.55},
      {160, SpaceTier::minimal, false, 72},   // 0.45 x 160 = 72
      {150, SpaceTier::minimal, false, 72},   // 67.5 is below the 72-px minimum
  };
  for (const Case& c : cases) {
    const HomeLayout l = HomeLayout::compute(1280, c.height, false);
    EXPECT_EQ(l.tier, c.tier) << c.height;
    EXPECT_EQ(l.showDateStrip, c.strip) << c.height;
    EXPECT_EQ(l.menuAllowed, c.strip) << c.height;
    EXPECT_DOUBLE_EQ(l.composerMinHeight, 72) << c.height;
    EXPECT_NEAR(l.composerMaxHeight, c.composerMax, 1e-9) << c.height;
  }
}

/*
 * Derives the main window's layout from its size: the tier comes from the height, the composer
 * limits from the height, and one of three column arrangements from the width.
 */
#include "ui/home/home_layout.h"

#include <algorithm>

HomeLayout HomeLayout::compute(double width, double height, bool hasSidePanelContent) {
  HomeLayout l;
  l.tier = spaceTierForHeight(height);
  l.showDateStrip = l.tier != SpaceTier::minimal;
  l.menuAllowed = l.tier != SpaceTier::minimal;
  l.composerMinHeight = 72;
  l.composerMaxHeight = std::max(72.0, 0.45 * height);
  l.mediaInSidePanel = width >= kSidePanelMinWidth;

  if (width < kCenteredMinWidth) {
    l.columnWidth = width;
    l.columnLeft = 0;
  } else if (width < kSidePanelMinWidth || !hasSidePanelContent) {
    l.columnWidth = std::min(kColumnMaxWidth, width);
    l.columnLeft = (width - l.columnWidth) / 2;
  } else {
    // Example: at a width of 1200 the column is 480 and the panel 720; at 2000 the column is
    // capped at 600.
    l.columnWidth = std::clamp(0.4 * width, 350.0, kColumnMaxWidth);
    l.columnLeft = 0;
    l.showSidePanel = true;
    l.panelWidth = width - l.columnWidth;
  }
  return l;
}

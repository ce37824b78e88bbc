#pragma once

#include "ui/kit/space_tier.h"

// The size rules of the main window, from its available width and height.
struct HomeLayout {
  SpaceTier tier = SpaceTier::spacious;
  bool showDateStrip = true;     // not at minimal
  bool menuAllowed = true;       // the composer's attach menu; not at minimal
  double columnWidth = 0;
  double columnLeft = 0;
  bool showSidePanel = false;    // wide window with content to show
  double panelWidth = 0;
  bool mediaInSidePanel = false; // cards open media in the panel instead of pushing pages
  double composerMinHeight = 72;
  double composerMaxHeight = 72;

  static constexpr double kSidePanelMinWidth = 1000;
  static constexpr double kCenteredMinWidth = 700;
  static constexpr double kColumnMaxWidth = 600;

  static HomeLayout compute(double width, double height, bool hasSidePanelContent);
};

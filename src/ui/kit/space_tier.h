#pragma once

// How much vertical room the main window has. The order matters: later tiers show more.
enum class SpaceTier { minimal, compact, comfortable, spacious };

// Tier for an available height in logical pixels (after the system's insets).
SpaceTier spaceTierForHeight(double availableHeight);

const char* spaceTierName(SpaceTier tier);

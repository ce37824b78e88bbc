#pragma once

#include <functional>

class QWidget;

// A theme change animated over 200 ms: every shown window is captured as it looks, the change is
// made at once (so every widget already has its new colours), and the capture lies over the
// window and fades out, so the old colours blend into the new ones. The cover lets the mouse
// through and removes itself.
class ThemeFade {
 public:
  static constexpr int kDurationMs = 200;

  ThemeFade() = delete;

  static void run(const std::function<void()>& change);
  // The cover lying over `window` now, if any (tests).
  static QWidget* coverOf(QWidget* window);
};

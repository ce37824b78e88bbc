#pragma once

#include <QString>
#include <functional>

class QWidget;

// The messages of the players, file cards and image viewer, shown in the window's message bar.
// One place, so the views do not depend on how the bar is shown, and tests can read them.
class PlayerMessage {
 public:
  static constexpr int kStandardMs = 4000;

  // Shows `text` for `ms` over the window of `view` (nothing without a view).
  static void show(QWidget* view, const QString& text, int ms = kStandardMs);

  using Sink = std::function<void(const QString& text, int ms)>;
  static void setSinkForTest(Sink sink);  // empty: the message bar again
};

#pragma once

#include <QObject>
#include <functional>

// Runs a callback once after a delay on the UI loop. Views take one so that tests can drive
// their timers (highlight clears, bubble re-measures, post-frame steps) by hand.
// A callback whose context object is gone by then is dropped: that is the "still shown" check.
class DelayScheduler {
 public:
  virtual ~DelayScheduler() = default;

  // ms == 0 means "after the current events are handled", the post-frame step.
  virtual void schedule(QObject* context, int ms, std::function<void()> fn) = 0;

  // The real one, on QTimer.
  static DelayScheduler& system();
};

#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <vector>

#include "ui/kit/delay_scheduler.h"

// A DelayScheduler driven by the test: nothing runs until advance() moves its clock.
class ManualScheduler : public DelayScheduler {
 public:
  void schedule(QObject* context, int ms, std::function<void()> fn) override;

  // Moves the clock by `ms` and runs every callback that falls due, in due order
  // (callbacks scheduled meanwhile run too when they fall due within the step).
  void advance(int ms);
  // Runs the callbacks due now (the post-frame steps), repeatedly, until none is due.
  void flush() { advance(0); }

  int pending() const { return static_cast<int>(tasks_.size()); }
  int now() const { return now_; }

 private:
  struct Task {
    int due;
    long seq;
    QPointer<QObject> context;
    std::function<void()> fn;
  };
  std::vector<Task> tasks_;
  int now_ = 0;
  long seq_ = 0;
};

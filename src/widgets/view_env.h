#pragma once

#include <QDateTime>
#include <functional>

class DelayScheduler;

// What views need from outside that tests replace: the clock and the timers.
struct ViewEnv {
  DelayScheduler* scheduler = nullptr;       // nullptr: DelayScheduler::system()
  std::function<QDateTime()> now;            // empty: the local wall clock

  DelayScheduler& timers() const;
  QDateTime currentTime() const;
  QDate today() const { return currentTime().date(); }
};

#pragma once

#include <QDate>
#include <functional>

#include "core/base/date_time.h"

class DelayScheduler;

// What views need from outside that tests replace: the clock and the timers.
struct ViewEnv {
  DelayScheduler* scheduler = nullptr;       // nullptr: DelayScheduler::system()
  std::function<DateTime()> now;             // empty: the local wall clock

  DelayScheduler& timers() const;
  DateTime currentTime() const;  // local
  QDate today() const;
};

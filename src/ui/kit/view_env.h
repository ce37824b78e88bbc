#pragma once

class DelayScheduler;

// What views need from outside that tests replace: the timers. (The time itself comes from
// Clock, which tests fix with Clock::ScopedFake.)
struct ViewEnv {
  DelayScheduler* scheduler = nullptr;  // nullptr: DelayScheduler::system()

  DelayScheduler& timers() const;
};

#pragma once

#include <QDate>
#include <QtGlobal>
#include <functional>

#include "core/base/date_time.h"

// The one place that asks the system for the time. Services and views read `Clock::now()` (or
// `nowMs()`) instead of the system clock, so a test can fix the time with `Clock::ScopedFake`.
class Clock {
 public:
  // The current time as a local value.
  static DateTime now();
  // Milliseconds since the epoch.
  static qint64 nowMs();
  // The local date of now().
  static QDate today();

  // Replaces the clock for its lifetime (tests). Not thread-safe: set it before the code under
  // test starts workers. Fakes nest; the innermost one wins and the previous one comes back.
  class ScopedFake {
   public:
    explicit ScopedFake(DateTime start);
    ~ScopedFake();
    ScopedFake(const ScopedFake&) = delete;
    ScopedFake& operator=(const ScopedFake&) = delete;

    void set(DateTime t) { now_ = t; }
    void advanceMs(qint64 ms) { now_ = now_.addMicroseconds(ms * 1000); }
    DateTime current() const { return now_; }

   private:
    DateTime now_;
    ScopedFake* previous_;
  };

 private:
  static ScopedFake* fake_;
};

/*
 * Serves the time from the innermost installed ScopedFake, else from the system clock; fakes stack
 * through previous_ and their destructors restore it.
 */
#include "core/base/clock.h"

Clock::ScopedFake* Clock::fake_ = nullptr;

DateTime Clock::now() { return fake_ ? fake_->current().toLocal() : DateTime::now(); }

qint64 Clock::nowMs() { return now().millisecondsSinceEpoch(); }

QDate Clock::today() {
  const DateTime t = now();
  return QDate(static_cast<int>(t.year()), t.month(), t.day());
}

Clock::ScopedFake::ScopedFake(DateTime start) : now_(start), previous_(Clock::fake_) { Clock::fake_ = this; }

Clock::ScopedFake::~ScopedFake() { Clock::fake_ = previous_; }

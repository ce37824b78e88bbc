/*
 * Keeps callbacks unsorted in a vector. Each advance repeatedly picks the earliest due one,
 * breaking ties by scheduling order, so two callbacks due at the same time run in the order they
 * were scheduled.
 */
#include "support/manual_scheduler.h"

#include <algorithm>

void ManualScheduler::schedule(QObject* context, int ms, std::function<void()> fn) {
  tasks_.push_back({now_ + std::max(0, ms), seq_++, QPointer<QObject>(context), std::move(fn)});
}

void ManualScheduler::advance(int ms) {
  const int target = now_ + std::max(0, ms);
  for (;;) {
    auto next = std::min_element(tasks_.begin(), tasks_.end(), [](const Task& a, const Task& b) {
      return a.due != b.due ? a.due < b.due : a.seq < b.seq;
    });
    if (next == tasks_.end() || next->due > target) break;
    Task task = std::move(*next);
    tasks_.erase(next);
    // The clock stands at the task's due time while it runs, so anything it schedules is timed
    // from there.
    now_ = task.due;
    if (task.context) task.fn();  // a context that is gone drops its callback
  }
  now_ = target;
}

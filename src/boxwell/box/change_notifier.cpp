/*
 * Queues a box's change events under a recursive mutex and hands them to the subscribers later,
 * one event at a time, with the lock released during each callback.
 */
#include "boxwell/box/change_notifier.h"

#include <vector>

namespace boxwell {

ChangeNotifier::SubscriptionId ChangeNotifier::subscribe(Listener listener) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // A closed notifier hands out id 0, which no real subscription gets because ids start at 1.
  if (closed_) return 0;
  const SubscriptionId id = nextId_++;
  listeners_.emplace(id, std::move(listener));
  return id;
}

void ChangeNotifier::unsubscribe(SubscriptionId id) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  listeners_.erase(id);
}

void ChangeNotifier::notify(const Frame& frame) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (closed_ || listeners_.empty()) return;  // no copy of the value for no one
  // A deletion frame becomes an event without a value.
  pending_.push_back(BoxEvent{frame.key, frame.deleted ? std::nullopt : frame.value});
}

void ChangeNotifier::notify(BoxEvent event) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (closed_ || listeners_.empty()) return;  // nobody listens: nothing to keep
  pending_.push_back(std::move(event));
}

std::size_t ChangeNotifier::deliverPending() {
  std::unique_lock<std::recursive_mutex> lock(mutex_);
  if (pending_.empty()) return 0;
  if (delivering_) return 0;  // a listener's own box use: the outer loop delivers the rest
  delivering_ = true;
  std::size_t delivered = 0;
  while (!pending_.empty()) {
    BoxEvent event = std::move(pending_.front());
    pending_.pop_front();
    std::vector<Listener> targets;
    targets.reserve(listeners_.size());
    // The listeners are copied for each event, so a listener may subscribe or unsubscribe during
    // its call. A listener added meanwhile receives only the following events.
    for (auto& [id, listener] : listeners_) targets.push_back(listener);
    lock.unlock();
    for (auto& listener : targets) listener(event);
    lock.lock();
    ++delivered;
  }
  delivering_ = false;
  return delivered;
}

void ChangeNotifier::close() {
  // Events already queued reach the listeners before they are dropped.
  deliverPending();
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  closed_ = true;
  listeners_.clear();
  pending_.clear();
}

bool ChangeNotifier::isClosed() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return closed_;
}

}  // namespace boxwell

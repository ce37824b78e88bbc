#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>

#include "boxwell/binary/frame.h"
#include "boxwell/box/box_event.h"

namespace boxwell {

// The change events of one box, broadcast to any number of subscribers.
//
// Delivery is deferred: notify() only queues the event (and only while someone subscribes), and
// deliverPending() hands the queued events to the subscribers. The box calls deliverPending()
// after an operation has finished and released its lock, so a listener may use the box again.
class ChangeNotifier {
 public:
  using Listener = std::function<void(const BoxEvent&)>;
  using SubscriptionId = std::uint64_t;

  ChangeNotifier() = default;
  ChangeNotifier(const ChangeNotifier&) = delete;
  ChangeNotifier& operator=(const ChangeNotifier&) = delete;

  SubscriptionId subscribe(Listener listener);
  void unsubscribe(SubscriptionId id);

  // Publishes the frame's key and value (no value for a deletion frame).
  void notify(const Frame& frame);
  void notify(BoxEvent event);

  // Delivers every queued event in order. Returns the number delivered.
  std::size_t deliverPending();

  // Delivers what is queued, drops the subscribers and ignores later events.
  void close();
  bool isClosed() const;

 private:
  mutable std::recursive_mutex mutex_;
  std::map<SubscriptionId, Listener> listeners_;
  std::deque<BoxEvent> pending_;
  SubscriptionId nextId_ = 1;
  bool closed_ = false;
  bool delivering_ = false;
};

}  // namespace boxwell

#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>

// The longest wait between two turns of this thread's event loop while it is started: a timer
// asks for a turn every `intervalMs` and notes how long it has been since the last one.
class EventLoopGap {
 public:
  explicit EventLoopGap(int intervalMs = 1) {
    ticker_.setInterval(intervalMs);
    QObject::connect(&ticker_, &QTimer::timeout, [this] {
      longestMs_ = std::max(longestMs_, sinceTurn_.elapsed());
      sinceTurn_.restart();
    });
  }
  void start() {
    sinceTurn_.start();
    ticker_.start();
  }
  void stop() { ticker_.stop(); }
  qint64 longestMs() const { return longestMs_; }

 private:
  QTimer ticker_;
  QElapsedTimer sinceTurn_;
  qint64 longestMs_ = 0;
};

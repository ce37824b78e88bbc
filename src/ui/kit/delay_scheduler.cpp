/*
 * Implements the scheduler on QTimer single shots; the QPointer guard drops the callback when the
 * context object has been destroyed before the delay ends.
 */
#include "ui/kit/delay_scheduler.h"

#include <QPointer>
#include <QTimer>

namespace {

class SystemScheduler final : public DelayScheduler {
 public:
  void schedule(QObject* context, int ms, std::function<void()> fn) override {
    QPointer<QObject> guard(context);
    QTimer::singleShot(ms, context, [guard, fn = std::move(fn)]() {
      if (guard) fn();
    });
  }
};

}  // namespace

DelayScheduler& DelayScheduler::system() {
  static SystemScheduler instance;
  return instance;
}

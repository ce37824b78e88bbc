#include "ui/kit/view_env.h"

#include "ui/kit/delay_scheduler.h"

DelayScheduler& ViewEnv::timers() const {
  return scheduler ? *scheduler : DelayScheduler::system();
}

DateTime ViewEnv::currentTime() const {
  return (now ? now() : DateTime::now()).toLocal();
}

QDate ViewEnv::today() const {
  const DateTime t = currentTime();
  return QDate(static_cast<int>(t.year()), t.month(), t.day());
}

/*
 * Falls back to the system scheduler and the wall clock when tests have set neither.
 */
#include "widgets/view_env.h"

#include "widgets/delay_scheduler.h"

DelayScheduler& ViewEnv::timers() const {
  return scheduler ? *scheduler : DelayScheduler::system();
}

QDateTime ViewEnv::currentTime() const {
  return now ? now() : QDateTime::currentDateTime();
}

/*
 * Answers the injected scheduler when set, otherwise the system one.
 */
#include "ui/kit/view_env.h"

#include "ui/kit/delay_scheduler.h"

DelayScheduler& ViewEnv::timers() const {
  return scheduler ? *scheduler : DelayScheduler::system();
}

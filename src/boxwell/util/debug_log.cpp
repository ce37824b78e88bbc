/*
 * Sends debug lines to a replaceable sink or to standard error, with one mutex guarding both
 * printing and replacing the sink.
 */
#include "boxwell/util/debug_log.h"

#include <iostream>
#include <mutex>

namespace boxwell {

namespace {
std::mutex& sinkMutex() {
  static std::mutex m;
  return m;
}
DebugLog::Sink& sink() {
  static DebugLog::Sink s;
  return s;
}
}  // namespace

void DebugLog::print(const std::string& line) {
  // The sink runs under the lock, so lines from several threads never interleave.
  std::lock_guard<std::mutex> lock(sinkMutex());
  if (sink()) {
    sink()(line);
  } else {
    std::cerr << line << std::endl;
  }
}

void DebugLog::setSink(Sink s) {
  std::lock_guard<std::mutex> lock(sinkMutex());
  sink() = std::move(s);
}

}  // namespace boxwell

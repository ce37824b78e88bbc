#pragma once

#include <functional>
#include <string>

namespace boxwell {

// The store's debug and console lines. By default they go to standard error; tests install a
// sink to capture them. Thread-safe.
class DebugLog {
 public:
  using Sink = std::function<void(const std::string&)>;

  static void print(const std::string& line);
  // Replaces the sink; an empty function restores standard error.
  static void setSink(Sink sink);
};

}  // namespace boxwell

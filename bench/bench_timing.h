#pragma once

// Timing helpers of the small timed drivers: milliseconds since a start, and the median of runs.
#include <algorithm>
#include <chrono>
#include <vector>

namespace bench {

using Steady = std::chrono::steady_clock;

inline double msSince(Steady::time_point t0) {
  return std::chrono::duration<double, std::milli>(Steady::now() - t0).count();
}

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

template <typename Fn>
double medianMs(int runs, Fn&& fn) {
  std::vector<double> v;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = Steady::now();
    fn();
    v.push_back(msSince(t0));
  }
  return median(std::move(v));
}

}  // namespace bench

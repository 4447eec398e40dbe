// Figures over a run's timed samples, shared by the benchmarks that time
// calls one by one: microseconds of a duration, and a sample's percentile
// (nearest rank below, so the median of an even count is its lower middle).
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <vector>

namespace vemora::bench {

inline double micros(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::micro>(d).count();
}

inline double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

}  // namespace vemora::bench

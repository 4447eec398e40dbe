// The shell's start-up trace.
//
// With VEMORA_TRACE_STARTUP set, the shell reports moments of its start-up on
// standard error as "startup-trace WHAT ... NS" lines, NS being the
// CLOCK_MONOTONIC time, for the start-up and splash benchmarks, the splash
// page's end-to-end test and the headless run script. Callable from any
// thread; each line is written with one call.
#pragma once

#include <time.h>

#include <cstdlib>

namespace vemora::platform {

inline bool tracing_startup() {
  static const bool tracing = std::getenv("VEMORA_TRACE_STARTUP") != nullptr;
  return tracing;
}

inline long long monotonic_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

}  // namespace vemora::platform

// Waiting in the download tests for what a transfer's threads bring about:
// a state they reach when the machine lets them, rather than after a sleep
// guessed long enough for an idle machine.
#pragma once

#include <chrono>
#include <thread>

namespace vemora::test {

// Polls `reached` until it holds or `limit` has passed; whether it held.
template <typename Reached>
bool eventually(Reached&& reached, std::chrono::milliseconds limit = std::chrono::seconds(15)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!reached()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace vemora::test

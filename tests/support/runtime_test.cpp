#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <stdexcept>
#include <thread>

#include "support/runtime.h"

namespace vemora {
namespace {

TEST(Runtime, HasAtLeastFourWorkersAndRunsTasks) {
  EXPECT_GE(runtime_worker_count(), 4u);
  EXPECT_EQ(block_on([] { return 42; }), 42);
}

// Waits for `done` at most `limit`; a starved pool fails the test instead of
// hanging it.
bool within(std::chrono::milliseconds limit, const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Every worker of the network and the wait pool held: runtime tasks still
// run, and each pool still has exactly the workers it promises.
TEST(Runtime, FullNetworkAndWaitPoolsDoNotStarveTheRuntime) {
  using namespace std::chrono_literals;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<unsigned> network_started{0}, wait_started{0};
  for (unsigned i = 0; i < kNetworkWorkers; ++i)
    spawn_network([&, released] {
      ++network_started;
      released.wait();
    });
  for (unsigned i = 0; i < kWaitWorkers; ++i)
    spawn_wait([&, released] {
      ++wait_started;
      released.wait();
    });
  const bool all_started =
      within(10s, [&] { return network_started == kNetworkWorkers && wait_started == kWaitWorkers; });
  // A runtime task while both pools are full: asked for from a thread of
  // its own, so a starved runtime shows as a missed deadline.
  std::atomic<bool> answered{false};
  std::thread asker([&] {
    EXPECT_EQ(block_on([] { return 7; }), 7);
    answered = true;
  });
  const bool runtime_answered = within(10s, [&] { return answered.load(); });
  release.set_value();
  asker.join();
  EXPECT_TRUE(all_started) << network_started << " of " << kNetworkWorkers << " network and " << wait_started << " of "
                           << kWaitWorkers << " wait workers started";
  EXPECT_TRUE(runtime_answered) << "a runtime task waited behind the full pools";
  EXPECT_EQ(run_on(network_pool(), [] { return 1; }), 1);
  EXPECT_EQ(run_on(wait_pool(), [] { return 2; }), 2);
}

// A throwing task is caught at the barrier; the pool's worker lives on.
TEST(Runtime, AThrowingTaskLeavesItsPoolWorking) {
  for (unsigned i = 0; i < runtime_worker_count() * 2; ++i) spawn([] { throw std::runtime_error("boom"); });
  spawn_network([] { throw 5; });
  spawn_wait([] { throw std::bad_alloc(); });
  EXPECT_EQ(block_on([] { return 3; }), 3);
  EXPECT_EQ(run_on(network_pool(), [] { return 4; }), 4);
  EXPECT_EQ(run_on(wait_pool(), [] { return 5; }), 5);
}

TEST(Runtime, RunOnHandsTheExceptionToItsCaller) {
  EXPECT_THROW(block_on([]() -> int { throw std::runtime_error("x"); }), std::runtime_error);
}

}  // namespace
}  // namespace vemora

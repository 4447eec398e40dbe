#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "support/runtime.h"

namespace vemora {
namespace {

TEST(Runtime, HasAtLeastFourWorkersAndRunsTasks) {
  EXPECT_GE(runtime_worker_count(), 4u);
  EXPECT_EQ(block_on([] { return 42; }), 42);
}

TEST(Runtime, BlockingWorkDoesNotStarveTasks) {
  // Occupy many blocking workers; runtime tasks must still run.
  static std::atomic<bool> release{false};
  for (int i = 0; i < 8; ++i) {
    spawn_blocking([] {
      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
  }
  EXPECT_EQ(block_on([] { return std::this_thread::get_id() != std::thread::id{}; }), true);
  release = true;
}

}  // namespace
}  // namespace vemora

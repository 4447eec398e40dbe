/*
 * Checks the manager's speed limiting and progress listing without starting a transfer. The
 * sharing and unit conversion are free functions tested from tables of inputs and exact results.
 * The manager cases place tasks through the test access and then read back what the manager wrote
 * to, or reports from, the state those tasks share with it.
 */
#include <gtest/gtest.h>

#include <limits>
#include <thread>

#include "utils/download/download_manager_access.h"

namespace vemora {
namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

struct ShareCase {
  std::uint64_t limit;
  std::vector<std::uint64_t> demands;
  std::vector<std::uint64_t> shares;
};

// Shares normally add up to the limit, with leftover bytes handed out singly: 1024 over three idle
// transfers gives 342, 341, 341. The exception is a limit smaller than the number of transfers,
// where each gets 1, because 0 is also what a switched-off limit gives.
TEST(SpeedLimit, SharesFollowDemandThenSpreadTheRest) {
  const ShareCase cases[] = {
      {102400, {3000, 1000}, {76800, 25600}},
      {102400, {0, 0}, {51200, 51200}},
      {1024, {0, 0, 0}, {342, 341, 341}},
      {0, {5, 7}, {0, 0}},
      {10, {0, 5}, {2, 8}},  // a transfer without demand yet still gets half an equal share
      {10, {1, 1, 1}, {4, 3, 3}},
      {kMax, {kMax, kMax}, {kMax / 2 + 1, kMax / 2}},  // products and sums past 64 bits
      {kMax, {kMax, 1}, {kMax - kMax / 4, kMax / 4}},  // nobody is starved, however small its demand
      {3, {0, 0, 9, 9}, {1, 1, 1, 1}},                 // below one byte each: every transfer is still held
      {2048 * 1024,
       {900000, 900000, 900000, 0},
       {611669, 611670, 611669, 262144}},  // the newcomer gets half an equal share at once,
      {7, {}, {}},
  };
  for (const ShareCase& k : cases) {
    EXPECT_EQ(share_speed_limit(k.limit, k.demands), k.shares) << k.limit;
  }
}

TEST(Manager, OneForTheWholeProcess) {
  DownloadManager* seen_elsewhere = nullptr;
  // The join comes before the comparison, so the pointer written by the other thread can be read
  // without a lock.
  std::thread([&] { seen_elsewhere = &download_manager(); }).join();
  EXPECT_EQ(seen_elsewhere, &download_manager());
}

TEST(SpeedLimit, ApplyWritesEachRunningTransfersLimit) {
  DownloadManager manager;
  manager.apply_speed_limit();  // no transfer: nothing to do
  auto add = [&](const std::string& key, std::uint64_t demand) {
    auto active = std::make_shared<ActiveDownload>();
    active->state->demand = demand;
    DownloadManagerTestAccess::run(manager, key, active);
    return active;
  };
  auto a = add("1", 3000);
  auto b = add("2", 1000);
  // Placing a task shares nothing out, so it keeps its starting limit until set_speed_limit runs;
  // 3000 of 4000 demanded then earns 76800 of 102400.
  EXPECT_EQ(a->limit.load(), kInitialTransferLimit);
  manager.set_speed_limit(102400);
  EXPECT_EQ(a->limit.load(), 76800u);
  EXPECT_EQ(b->limit.load(), 25600u);
  manager.set_speed_limit(0);
  EXPECT_EQ(a->limit.load(), 0u);
}

// Only a switch of exactly 1 with a positive value limits anything. KiB become bytes times 1024,
// so 2^53 gives 2^63 and still fits, while 2^54 would reach 2^64 and is capped at the maximum.
TEST(SpeedLimit, BytesFromTheSetting) {
  const std::tuple<std::int64_t, std::int64_t, std::uint64_t> cases[] = {
      {1, 500, 512000},
      {1, 512, 524288},
      {1, 0, 0},
      {1, -1, 0},
      {0, 512, 0},
      {2, 512, 0},
      {1, std::numeric_limits<std::int64_t>::max(), kMax},
      {1, std::int64_t{1} << 54, kMax},
      {1, std::int64_t{1} << 53, std::uint64_t{1} << 63}};
  for (const auto& [on, kib, bytes] : cases) EXPECT_EQ(speed_limit_bytes(on, kib), bytes) << on << " " << kib;
}

TEST(Snapshot, QueuedFirstThenRunning) {
  DownloadManager manager;
  DownloadTask queued;
  queued.key = "9";
  DownloadManagerTestAccess::queue(manager, std::move(queued));
  auto running = std::make_shared<ActiveDownload>();
  running->state->total = 1000;
  running->state->downloaded = 400;
  running->state->speed = 200;
  auto unsized = std::make_shared<ActiveDownload>();
  unsized->state->downloaded = 10;
  DownloadManagerTestAccess::run(manager, "-3", running);
  DownloadManagerTestAccess::run(manager, "5", unsized);
  const auto items = manager.progress_snapshot();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].key, "9");
  EXPECT_EQ(items[0].state, TaskState::queued);
  EXPECT_FALSE(items[0].remaining_time);
  EXPECT_EQ(items[1].key, "-3");
  EXPECT_EQ(items[1].state, TaskState::running);
  // (1000 - 400) bytes left at 200 per second is exactly 3, so comparing doubles for equality
  // holds.
  EXPECT_EQ(items[1].remaining_time, 3.0);
  EXPECT_FALSE(items[2].remaining_time);  // speed 0
}

}  // namespace
}  // namespace vemora

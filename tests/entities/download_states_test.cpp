// The integers each state stands for: table `download` stores them and the
// pages read them, so they may never move.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

#include "entities/download_states.h"

namespace vemora {
namespace {

TEST(DownloadStates, KeepTheirStoredIntegers) {
  const std::pair<DownloadStatus, std::int64_t> statuses[] = {
      {DownloadStatus::queued, 0},    {DownloadStatus::downloading, 1}, {DownloadStatus::paused, 2},
      {DownloadStatus::completed, 3}, {DownloadStatus::failed, 5},
  };
  for (const auto& [status, stored] : statuses) EXPECT_EQ(code(status), stored);
  const std::pair<InstallStatus, std::int64_t> installs[] = {
      {InstallStatus::not_installed, 0},
      {InstallStatus::installing, 1},
      {InstallStatus::installed, 2},
      {InstallStatus::failed, 3},
  };
  for (const auto& [status, stored] : installs) EXPECT_EQ(code(status), stored);
  // A transfer's end shares the numbers of the row's states it becomes.
  EXPECT_EQ(static_cast<int>(TransferStatus::completed), code(DownloadStatus::completed));
  EXPECT_EQ(static_cast<int>(TransferStatus::cancelled), 4);
  EXPECT_EQ(static_cast<int>(TransferStatus::failed), code(DownloadStatus::failed));
  EXPECT_EQ(static_cast<int>(TaskState::queued), 0);
  EXPECT_EQ(static_cast<int>(TaskState::running), 1);
}

TEST(DownloadStates, ATaskShowsAsQueuedOrDownloading) {
  EXPECT_EQ(shown_status(TaskState::queued), DownloadStatus::queued);
  EXPECT_EQ(shown_status(TaskState::running), DownloadStatus::downloading);
  const std::pair<std::int64_t, bool> cases[] = {{0, true},  {1, true},  {2, false}, {3, false},
                                                 {4, false}, {5, false}, {-1, false}};
  for (const auto& [status, moving] : cases) EXPECT_EQ(queued_or_downloading(status), moving) << status;
}

}  // namespace
}  // namespace vemora

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <latch>
#include <thread>
#include <vector>

#include "platform/single_instance.h"

namespace vemora::platform {
namespace {

namespace fs = std::filesystem;

class SingleInstance : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vemora-si-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    chmod(dir_.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string dir_;
};

std::unique_ptr<InstanceOwner> owner_of(Result<InstanceClaim> claim) {
  if (!claim) return nullptr;
  auto* owner = std::get_if<std::unique_ptr<InstanceOwner>>(&*claim);
  return owner ? std::move(*owner) : nullptr;
}

TEST_F(SingleInstance, SecondLaunchHandsItsArgumentsOver) {
  auto owner = owner_of(claim_single_instance("VemoraStore", {{"first"}, "/"}));
  ASSERT_NE(owner, nullptr);
  EXPECT_TRUE(fs::exists(dir_ + "/VemoraStore.sock"));

  auto second = std::async(std::launch::async, [] {
    return claim_single_instance("VemoraStore", {{"vemora-store", "--flag"}, "/home/x"});
  });
  pollfd p{owner->fd(), POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 10000), 1);
  auto launch = owner->accept_second_launch();
  ASSERT_TRUE(launch.has_value());
  EXPECT_EQ(launch->args, (std::vector<std::string>{"vemora-store", "--flag"}));
  EXPECT_EQ(launch->working_dir, "/home/x");
  auto claim = second.get();
  ASSERT_TRUE(claim.ok());
  EXPECT_TRUE(std::holds_alternative<HandedOver>(*claim));
}

TEST_F(SingleInstance, StaleSocketIsTakenOver) {
  // A socket file nobody listens on, as a crashed run leaves it.
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::string path = dir_ + "/VemoraStore.sock";
  std::strcpy(addr.sun_path, path.c_str());
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
  close(fd);
  EXPECT_NE(owner_of(claim_single_instance("VemoraStore", {})), nullptr);
}

// Launches that start together must agree on one owner: none may take the
// socket of one that has just bound it for a stale file.
TEST_F(SingleInstance, SimultaneousLaunchesMakeOneOwner) {
  constexpr int kLaunches = 4;
  for (int round = 0; round < 3; ++round) {
    std::latch go(kLaunches);
    std::vector<std::unique_ptr<InstanceOwner>> owners(kLaunches);
    std::vector<std::thread> launches;
    for (int i = 0; i < kLaunches; ++i) {
      launches.emplace_back([&, i] {
        go.arrive_and_wait();
        owners[i] = owner_of(claim_single_instance("VemoraStore", {}));
      });
    }
    for (auto& launch : launches) launch.join();
    int count = 0;
    for (const auto& owner : owners) count += owner != nullptr;
    ASSERT_EQ(count, 1) << "round " << round;
  }
}

TEST_F(SingleInstance, OwnerRemovesItsSocket) {
  { auto owner = owner_of(claim_single_instance("VemoraStore", {})); }
  EXPECT_FALSE(fs::exists(dir_ + "/VemoraStore.sock"));
}

TEST_F(SingleInstance, OpenRuntimeFolderIsNotTrusted) {
  chmod(dir_.c_str(), 0755);
  auto dir = instance_socket_dir();
  ASSERT_TRUE(dir.ok());
  EXPECT_EQ(*dir, "/tmp/vemora-" + std::to_string(getuid()));
  struct stat info{};
  ASSERT_EQ(stat(dir->c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

}  // namespace
}  // namespace vemora::platform

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <latch>
#include <thread>
#include <vector>

#include "platform/single_instance.h"
#include "scoped_env.h"

namespace vemora::platform {
namespace {

namespace fs = std::filesystem;

class SingleInstance : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vemora-si-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    chmod(dir_.c_str(), 0700);
    env_.set("XDG_RUNTIME_DIR", dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  vemora::test::ScopedEnv env_;
  std::string dir_;
};

std::unique_ptr<InstanceOwner> owner_of(Result<InstanceClaim> claim) {
  if (!claim) return nullptr;
  auto* owner = std::get_if<std::unique_ptr<InstanceOwner>>(&*claim);
  return owner ? std::move(*owner) : nullptr;
}

sockaddr_un unix_address(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  return address;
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

// Neither bytes that are not UTF-8 nor a list too long for one message keep
// a second launch from reaching the first; the first gets a launch each
// time (its arguments are dropped unread anyway).
TEST_F(SingleInstance, AnyArgumentsReachTheRunningInstance) {
  auto owner = owner_of(claim_single_instance("VemoraStore", {{"first"}, "/"}));
  ASSERT_NE(owner, nullptr);
  struct Case {
    const char* name;
    SecondLaunch launch;
  } cases[] = {
      {"latin-1 file name", {{"vemora-store", "caf\xe9.txt"}, "/home/x"}},
      {"latin-1 folder", {{"vemora-store"}, "/home/caf\xe9"}},
      {"100 KiB of arguments", {{"vemora-store", std::string(100 * 1024, 'a')}, "/home/x"}},
      {"a huge folder", {{"vemora-store"}, std::string(100 * 1024, 'd')}},
  };
  for (const auto& c : cases) {
    auto second = std::async(std::launch::async, [&] { return claim_single_instance("VemoraStore", c.launch); });
    pollfd p{owner->fd(), POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 10000), 1) << c.name;
    EXPECT_TRUE(owner->accept_second_launch().has_value()) << c.name;
    auto claim = second.get();
    ASSERT_TRUE(claim.ok()) << c.name << ": " << claim.error();
    EXPECT_TRUE(std::holds_alternative<HandedOver>(*claim)) << c.name;
  }
}

// A peer of this user whose message is over the bound (an older sender) is
// a launch all the same.
TEST_F(SingleInstance, AnOversizedMessageIsStillALaunch) {
  auto owner = owner_of(claim_single_instance("VemoraStore", {}));
  ASSERT_NE(owner, nullptr);
  auto sender = std::async(std::launch::async, [this] {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string path = dir_ + "/VemoraStore.sock";
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return false;
    const std::string big = "{\"args\":[\"" + std::string(100 * 1024, 'b') + "\"]}";
    (void)send(fd, big.data(), big.size(), MSG_NOSIGNAL);
    shutdown(fd, SHUT_WR);
    close(fd);
    return true;
  });
  pollfd p{owner->fd(), POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 10000), 1);
  auto launch = owner->accept_second_launch();
  EXPECT_TRUE(launch.has_value());
  EXPECT_TRUE(sender.get());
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

// Another user's process that reaches the socket is no second launch: its
// message is never read. Needs root, to connect as that other user.
TEST_F(SingleInstance, ALaunchMessageFromAnotherUserIsIgnored) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  auto owner = owner_of(claim_single_instance("VemoraStore", {}));
  ASSERT_NE(owner, nullptr);
  const std::string socket_path = dir_ + "/VemoraStore.sock";
  // Only so that the other user can reach the socket at all.
  ASSERT_EQ(chmod(dir_.c_str(), 0711), 0);
  ASSERT_EQ(chmod(socket_path.c_str(), 0666), 0);
  int sent[2];
  ASSERT_EQ(pipe(sent), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(sent[0]);
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = unix_address(socket_path);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) _exit(3);
    const char message[] = R"({"args":["vemora-store","--from-nobody"],"cwd":"/"})";
    if (write(fd, message, sizeof(message) - 1) != static_cast<ssize_t>(sizeof(message) - 1)) _exit(4);
    shutdown(fd, SHUT_WR);
    const char done = 1;
    if (write(sent[1], &done, 1) != 1) _exit(5);
    char sink[64];
    while (read(fd, sink, sizeof(sink)) > 0) {
    }
    _exit(0);
  }
  close(sent[1]);
  char done = 0;
  const bool reached = read(sent[0], &done, 1) == 1;
  close(sent[0]);
  if (reached) {
    pollfd p{owner->fd(), POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 10000), 1);
    EXPECT_FALSE(owner->accept_second_launch().has_value());
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(reached) << "the other user could not send its message";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// A listener of another user at the instance's address is not the running
// instance: a launch hands it nothing and leaves its socket alone. Needs
// root, to listen as that other user.
TEST_F(SingleInstance, ALaunchHandsNothingToAnotherUsersListener) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to listen as another user";
  const std::string socket_path = dir_ + "/VemoraStore.sock";
  ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);  // only so that the other user can bind there
  int listening[2];
  int release[2];
  ASSERT_EQ(pipe(listening), 0);
  ASSERT_EQ(pipe(release), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(listening[0]);
    close(release[1]);
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = unix_address(socket_path);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 || listen(fd, 8) != 0) _exit(3);
    const char ready = 1;
    if (write(listening[1], &ready, 1) != 1) _exit(4);
    char sink = 0;
    (void)read(release[0], &sink, 1);  // listens until the test is done
    _exit(0);
  }
  close(listening[1]);
  close(release[0]);
  char ready = 0;
  const bool listens = read(listening[0], &ready, 1) == 1;
  close(listening[0]);
  ASSERT_EQ(chmod(dir_.c_str(), 0700), 0);
  if (listens) {
    auto claim = claim_single_instance("VemoraStore", {{"vemora-store", "--to-nobody"}, "/"});
    EXPECT_FALSE(claim.ok()) << "the launch was handed to another user's listener";
    if (!claim.ok()) {
      EXPECT_EQ(claim.error(), "the single-instance socket belongs to another user: " + socket_path);
    }
    struct stat info {};
    EXPECT_EQ(lstat(socket_path.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 65534u);
  }
  close(release[1]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(listens) << "the other user could not listen";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(SingleInstance, OpenRuntimeFolderIsNotTrusted) {
  chmod(dir_.c_str(), 0755);
  const std::string fallback = "/tmp/vemora-" + std::to_string(getuid());
  const bool existed = fs::exists(fallback);
  auto dir = instance_socket_dir();
  ASSERT_TRUE(dir.ok());
  EXPECT_EQ(*dir, fallback);
  struct stat info {};
  EXPECT_EQ(stat(dir->c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  // The folder is made by the test; one that was there before is not ours.
  if (!existed) fs::remove(fallback);
}

}  // namespace
}  // namespace vemora::platform

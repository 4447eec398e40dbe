// The Linux opener with programs: an executable file that the desktop has
// no application for (a ".exe" here) starts in its own folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/opener.h"

namespace vemora::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class Opener : public testing::Test {
 protected:
  Opener() : folder(fs::temp_directory_path() / ("vemora-opener-" + std::to_string(::getpid()))) {
    fs::create_directories(folder);
  }
  ~Opener() override { fs::remove_all(folder); }

  // A program that leaves "opened" in the folder it was started in.
  fs::path program(const std::string& name) {
    const fs::path path = folder / name;
    std::ofstream(path) << "#!/bin/sh\npwd > opened.part && mv opened.part opened\n";
    fs::permissions(path, fs::perms::owner_exec, fs::perm_options::add);
    return path;
  }

  bool eventually_opened() {
    for (int i = 0; i < 200 && !fs::exists(folder / "opened"); ++i) std::this_thread::sleep_for(50ms);
    return fs::exists(folder / "opened");
  }

  fs::path folder;
};

TEST_F(Opener, AnExecutableWithoutADesktopHandlerStartsInItsOwnFolder) {
  ASSERT_TRUE(open_with_default_handler(program("app1001.exe").string()));
  ASSERT_TRUE(eventually_opened());
  std::ifstream in(folder / "opened");
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(fs::path(line), fs::canonical(folder));
}

}  // namespace
}  // namespace vemora::platform

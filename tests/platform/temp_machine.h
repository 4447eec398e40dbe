// A private machine root for one test: VEMORA_MACHINE_ROOT points into a
// fresh temporary directory for the test's life, so the registry stand-in
// and the drive folders never touch the user's own. `reg` runs the shell
// helper tools/registry/registry.sh against it, the way test installers
// write their entries. Each test case runs in its own process under CTest.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <stdexcept>
#include <string>

#include "scoped_env.h"

#ifndef VEMORA_SOURCE_DIR
#error "VEMORA_SOURCE_DIR names the source tree"
#endif

namespace vemora::test {

// `text` quoted for a POSIX shell.
inline std::string shell_quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

class TempMachine {
 public:
  TempMachine() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vemora-machine-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    env_.set("VEMORA_MACHINE_ROOT", root_.string());
  }
  ~TempMachine() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  TempMachine(const TempMachine&) = delete;
  TempMachine& operator=(const TempMachine&) = delete;

  const std::filesystem::path& root() const { return root_; }

  // Runs registry.sh with these arguments; throws when it fails.
  void reg(std::initializer_list<std::string> args) const {
    std::string command = shell_quote(std::string(VEMORA_SOURCE_DIR) + "/tools/registry/registry.sh");
    for (const std::string& arg : args) command += " " + shell_quote(arg);
    int status = std::system(command.c_str());
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      throw std::runtime_error("registry.sh failed: " + command);
    }
  }

  // Writes a file at a drive path ("C:\..."), creating its folders.
  std::filesystem::path put_file(const std::string& drive_relative, const std::string& content) const {
    std::filesystem::path path = root_ / "drives" / drive_relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

 private:
  ScopedEnv env_;
  std::filesystem::path root_;
};

}  // namespace vemora::test

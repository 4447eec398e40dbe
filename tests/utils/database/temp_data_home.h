// A private data folder for one test: XDG_DATA_HOME points into a fresh
// temporary directory for the test's life, so `app_data_dir` and `get_db`
// never touch the user's real data. The folder is removed and the variable
// put back when the fixture ends.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "scoped_env.h"
#include "utils/database/connection.h"
#include "utils/database/get_db.h"

namespace vemora::test {

class TempDataHome {
 public:
  TempDataHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vemora-db-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    env_.set("XDG_DATA_HOME", root_.string());
  }
  ~TempDataHome() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  TempDataHome(const TempDataHome&) = delete;
  TempDataHome& operator=(const TempDataHome&) = delete;

  const std::filesystem::path& root() const { return root_; }
  // For the test's further changes, undone with the fixture's.
  ScopedEnv& env() { return env_; }

 private:
  ScopedEnv env_;
  std::filesystem::path root_;
};

// An open connection to the test's "Store.dat"; aborts the test on failure.
inline db::Connection open_store() {
  auto connection = get_db();
  if (!connection) throw std::runtime_error(connection.error());
  return std::move(connection).value();
}

// Runs a fixture script; aborts the test on failure.
inline void run_sql(db::Connection& connection, const std::string& script) {
  auto done = connection.execute_script(script);
  if (!done) throw std::runtime_error(done.error() + " in: " + script);
}

}  // namespace vemora::test

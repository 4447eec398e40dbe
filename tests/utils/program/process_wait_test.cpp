// The walk's bookkeeping fed with report sequences: which code a run
// answers, and the log lines it writes on the way.
#include "utils/program/process_wait.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace vemora {
namespace {

using platform::ProcessReport;
using Kind = ProcessReport::Kind;

// The braces fill kind, pid, parent, creation time and exit code in that order; a started report
// has no parent, so it passes 0.
ProcessReport started(std::uint32_t pid, std::uint64_t start) { return {Kind::started, pid, 0, start, {}}; }
ProcessReport child(std::uint32_t pid, std::uint32_t parent, std::uint64_t start) {
  return {Kind::child, pid, parent, start, {}};
}
// An end names the process by pid alone, with creation time 0, so the tree has to work out from
// its own records which process that was. A nullopt code is an end whose exit code is not known.
ProcessReport ended(std::uint32_t pid, std::optional<std::uint32_t> code) { return {Kind::ended, pid, 0, 0, code}; }
// A value-initialised report stands for the end of the run, so the default kind has to stay the
// one the tree takes as done.
ProcessReport done() { return {}; }

TEST(ProcessTree, AnswersTheStartedProcessOrTheChildItHandedOffTo) {
  struct Case {
    std::string name;
    std::vector<ProcessReport> reports;
    // The code the whole run answers. In the first hand-off case 10 ends with 0 while 11 still
    // runs, so 11's 3 is the answer. In the creation order case 12 ends first with 6, yet 11 was
    // created earlier (2 before 3), so its 5 is the answer.
    std::uint32_t code;
  } cases[] = {
      {.name = "own code", .reports = {started(10, 1), ended(10, 0), done()}, .code = 0},
      {.name = "own failure", .reports = {started(10, 1), ended(10, 1602), done()}, .code = 1602},
      {.name = "hand-off: the child outlives and fails",
       .reports = {started(10, 1), child(11, 10, 2), ended(10, 0), ended(11, 3), done()},
       .code = 3},
      {.name = "hand-off: the child outlives and succeeds",
       .reports = {started(10, 1), child(11, 10, 2), ended(10, 0), ended(11, 0), done()},
       .code = 0},
      {.name = "a child's 0 never hides the failure",
       .reports = {started(10, 1), child(11, 10, 2), ended(10, 1602), ended(11, 0), done()},
       .code = 1602},
      {.name = "children that ended first were the parent's business",
       .reports = {started(10, 1), child(11, 10, 2), ended(11, 9), child(12, 10, 3), ended(12, std::nullopt),
                   ended(10, 0), done()},
       .code = 0},
      {.name = "a grandchild that outlived both",
       .reports = {started(10, 1), child(11, 10, 2), child(12, 11, 3), ended(11, std::nullopt), ended(10, 0),
                   ended(12, 4), done()},
       .code = 4},
      {.name = "the hand-off chain is followed",
       .reports = {started(10, 1), child(11, 10, 2), ended(10, 0), child(12, 11, 3), ended(11, 0), ended(12, 8),
                   done()},
       .code = 8},
      {.name = "the first failure in creation order",
       .reports = {started(10, 1), child(11, 10, 2), child(12, 10, 3), ended(10, 0), ended(12, 6), ended(11, 5),
                   done()},
       .code = 5},
      // 21 ended; a new 21 (created later) is another process. The stale
      // child report names 20 with a creation time before 20's: not 20's.
      {.name = "a reused id is matched by creation time",
       .reports = {started(10, 1), child(20, 10, 5), child(30, 10, 6), ended(10, 0), child(40, 20, 4), ended(20, 0),
                   ended(30, 3), ended(40, 9), done()},
       .code = 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new tree for each case, so no process or code carries over; the log lines are dropped
    // here.
    ProcessTree tree([](std::string_view) {});
    for (const auto& r : c.reports) tree.take(r);
    EXPECT_TRUE(tree.done());
    EXPECT_EQ(tree.exit_code(), c.code);
  }
}

// The texts are compared exactly and in order: one wait line for the started process, two lines
// when child 11 is found and opened, then one search line each for 10 and 11.
TEST(ProcessTree, WritesTheRunLines) {
  std::vector<std::string> lines;
  ProcessTree tree([&](std::string_view line) { lines.emplace_back(line); });
  for (const auto& r : {started(10, 1), child(11, 10, 2), ended(10, 0), ended(11, 0), done()}) tree.take(r);
  EXPECT_EQ(lines, (std::vector<std::string>{"等待进程退出：PID 10", "发现子进程: 11", "打开子进程句柄: 11",
                                             "开始查找子进程: 10", "开始查找子进程: 11"}));
}

TEST(RunProcessAndWait, FollowsAHandOffToItsEndAndLogsTheCode) {
  // The pid in the name keeps test processes running at the same time out of each other's folder.
  auto dir = std::filesystem::temp_directory_path() / ("vemora-wait-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto path = dir / "setup.exe";
  // The parent exits 0 at once and leaves a background shell that ends later. A POSIX exit status
  // holds 8 bits, so 1603 cannot pass through it (1603 mod 256 is 67); the shell writes the full
  // code to a file named after its own pid and exits 67. The single quotes leave $$ to the inner
  // shell.
  std::ofstream(path) << "#!/bin/sh\n"
                         "sh -c 'sleep 0.3; echo 1603 > \"$VEMORA_EXIT_CODE_DIR/exit.$$\"; exit 67' &\n"
                         "exit 0\n";
  // A file written by a stream has no execute bit, and the script is run directly through its #!
  // line.
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  std::vector<std::string> lines;
  auto code = run_process_and_wait({path.string()}, [&](std::string_view line) { lines.emplace_back(line); });
  // Removed before the assertions, since a failed ASSERT leaves the test at once and would leave
  // the folder behind.
  std::filesystem::remove_all(dir);
  ASSERT_TRUE(code) << code.error();
  EXPECT_EQ(*code, 1603u);
  // front() and back() on an empty vector are undefined, so this has to stop the test.
  ASSERT_FALSE(lines.empty());
  // The pid differs from run to run, so only the text before it is compared.
  EXPECT_EQ(lines.front().rfind("等待进程退出：PID ", 0), 0u);
  EXPECT_EQ(lines.back(), "exit_code: 1603");
}

}  // namespace
}  // namespace vemora

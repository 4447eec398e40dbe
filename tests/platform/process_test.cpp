// Real runs through the reaper helper: what the started program receives,
// why a start fails, and what the reports say about its descendants.
#include "platform/process.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/temp_machine.h"

namespace vemora::platform {
namespace {

namespace fs = std::filesystem;
using Kind = ProcessReport::Kind;

// Gives each test a folder of its own for scripts and their output. Tests write their scripts
// there, run them with start_process, drain the reports and then read what the scripts left
// behind.
class ProcessTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name together keep test programs that run side by side out of
    // each other's folders.
    dir_ = fs::temp_directory_path() / ("vemora-process-" + std::to_string(::getpid()) + "-" +
                                        testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids are reused, so a folder left by an earlier run may already have this name.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Writes a program and returns its full path. The permissions replace what the file had, so with
  // executable false no execute bit is left and the start must be refused.
  std::string script(const std::string& name, const std::string& body, bool executable = true) {
    auto path = dir_ / name;
    std::ofstream(path) << body;
    fs::permissions(path, executable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
    return path.string();
  }

  // Collects reports until done arrives. The 400 rounds of up to 100 ms bound the wait to about 40
  // seconds, so a run that never finishes gives a list without done instead of hanging the test.
  static std::vector<ProcessReport> all_reports(ProcessRun& run) {
    std::vector<ProcessReport> out;
    for (int i = 0; i < 400; ++i) {
      for (auto& r : run.next_reports(std::chrono::milliseconds(100))) out.push_back(r);
      // Looks at the last report of the batch, so the early stop relies on done being the final
      // one.
      if (!out.empty() && out.back().kind == Kind::done) break;
    }
    return out;
  }

  // Returns the whole file as text; a file that is not there reads as empty.
  std::string read(const std::string& name) {
    std::ifstream in(dir_ / name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path dir_;
};

// Three different refusals by the system: no such file (2), no permission to execute (13) and a
// file that is in no executable format (8). Each must come back as an error from start_process
// itself, not as a later report.
TEST_F(ProcessTest, StartFailuresAnswerTheSystemsReason) {
  struct Case {
    std::string name;
    std::string file;  // empty: no file at all
    bool executable;
    std::string reason;
  } cases[] = {
      {.name = "missing", .file = "", .executable = true, .reason = "(os error 2)"},
      {.name = "not_executable", .file = "#!/bin/sh\nexit 0\n", .executable = false, .reason = "(os error 13)"},
      {.name = "no_program_format",
       .file = "just text, no interpreter line\n",
       .executable = true,
       .reason = "(os error 8)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = c.file.empty() ? (dir_ / "absent.exe").string() : script(c.name + ".exe", c.file, c.executable);
    auto run = start_process({path});
    ASSERT_FALSE(run);
    // rfind from position 0 can match only at the start, so this checks the prefix.
    EXPECT_EQ(run.error().rfind("execve失败：", 0), 0u) << run.error();
    EXPECT_NE(run.error().find(c.reason), std::string::npos) << run.error();
  }
}

// A bare name is the system folder's program on the stand-in's drive C,
// never a file of that name in the working directory.
TEST_F(ProcessTest, ABareNameIsTheSystemFoldersProgram) {
  test::TempMachine machine;
  const std::string out = (dir_ / "ran.txt").string();
  // The script writes its own $0, so ran.txt tells which file was really started.
  fs::path system_tool =
      machine.put_file("C/Windows/System32/tool.exe", "#!/bin/sh\nprintf '%s' \"$0\" > '" + out + "'\n");
  fs::permissions(system_tool, fs::perms::owner_all);
  // Puts the old working directory back when the test body ends, also when an ASSERT leaves early.
  // This happens before TearDown removes the folder the process is standing in.
  struct WorkingDirectory {
    fs::path before = fs::current_path();
    explicit WorkingDirectory(const fs::path& dir) { fs::current_path(dir); }
    ~WorkingDirectory() { fs::current_path(before); }
  } in_dir(dir_);
  // The decoy: were the working directory searched, ran.txt would hold this text instead of the
  // system tool's path.
  script("tool.exe", "#!/bin/sh\nprintf 'working directory' > '" + out + "'\n");
  struct Case {
    std::string name;
    bool starts;
  } cases[] = {{"tool", true}, {"tool.exe", true}, {"absent", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, the output of the case before could satisfy the check.
    fs::remove(out);
    auto run = start_process({c.name});
    if (!c.starts) {
      ASSERT_FALSE(run);
      EXPECT_NE(run.error().find("(os error 2)"), std::string::npos) << run.error();
      continue;
    }
    ASSERT_TRUE(run) << run.error();
    // Waits for the end of the run, so the script has finished writing before the file is read.
    all_reports(**run);
    EXPECT_EQ(read("ran.txt"), system_tool.string());
  }
}

TEST_F(ProcessTest, ArgumentsArriveAsGivenWithoutAShell) {
  std::string out = (dir_ / "args.txt").string();
  std::string path =
      script("args.exe", "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > '" + out + "'\n");
  // A shell in between would expand $HOME, split a;b at the semicolon, strip the quotes and drop
  // the empty last argument. The brackets in the output make that empty argument visible as [].
  auto run = start_process({path, "/S", "two words", "$HOME", "a;b", "\"q\"", ""});
  ASSERT_TRUE(run) << run.error();
  all_reports(**run);
  EXPECT_EQ(read("args.txt"), "[/S]\n[two words]\n[$HOME]\n[a;b]\n[\"q\"]\n[]\n");
}

TEST_F(ProcessTest, InheritsNoDescriptorAndReadsEmptyInput) {
  int leaked = ::open("/dev/null", O_RDONLY);  // deliberately without close-on-exec
  ASSERT_GE(leaked, 0);
  // A fixed, unusual number that can be looked for in the listing. dup2 leaves close-on-exec off
  // on the copy, so nothing but the start code can keep it from the program.
  int high = ::dup2(leaked, 57);
  ASSERT_EQ(high, 57);
  std::string out = (dir_ / "fds.txt").string();
  // The script lists its own shell's descriptors, adds where descriptor 0 points, then copies its
  // input to a second file. The cat ends at once when the input is empty; an inherited terminal
  // would keep it waiting.
  std::string path = script("fds.exe",
                            "#!/bin/sh\n"
                            "ls /proc/$$/fd > '" +
                                out +
                                "'\n"
                                "readlink /proc/$$/fd/0 >> '" +
                                out +
                                "'\n"
                                "cat > '" +
                                out + ".in'\n");
  auto run = start_process({path});
  ::close(leaked);
  ::close(high);
  ASSERT_TRUE(run) << run.error();
  all_reports(**run);
  std::string fds = read("fds.txt");
  EXPECT_EQ(fds.find("57\n"), std::string::npos) << fds;
  // Cuts off the readlink line, leaving the descriptor numbers that ls printed one to a line.
  std::string listed = fds.substr(0, fds.find("/dev/null"));
  EXPECT_EQ(listed.find("\n3\n"), std::string::npos) << "the report pipe leaked: " << fds;
  EXPECT_NE(fds.find("/dev/null"), std::string::npos) << fds;
  EXPECT_EQ(read("fds.txt.in"), "");
}

// What the reports say, reduced to the facts a walk relies on.
struct Summary {
  int started = 0;
  int children = 0;
  std::vector<std::uint32_t> codes;  // collected codes, in report order
  bool done = false;
};

Summary summarise(const std::vector<ProcessReport>& reports) {
  Summary s;
  for (const auto& r : reports) {
    if (r.kind == Kind::started) ++s.started;
    if (r.kind == Kind::child) ++s.children;
    // An ended report may carry no code; such a process adds nothing to the list, so codes can be
    // shorter than the number of ended processes.
    if (r.kind == Kind::ended && r.exit_code) s.codes.push_back(*r.exit_code);
    if (r.kind == Kind::done) s.done = true;
  }
  return s;
}

// A background child outlives the script and passes to the helper, so hand_off gives 0 and then 5.
// In short_children the script's own shell collects the three codes of 3, and just its final 0 is
// reported. An exit status holds 8 bits, too few for 1602, so that number travels in a file named
// after the process id. The cases pin when it counts: with status 66 the file's number is
// reported, with status 1 the file is ignored, and 66 without a file stays 66.
TEST_F(ProcessTest, ReportsEveryDescendantUntilTheLastHasEnded) {
  struct Case {
    std::string name;
    std::string body;
    // A lower bound, not an exact count: short_children starts three shells one after another but
    // asks for at least one report.
    int min_children;
    std::vector<std::uint32_t> codes;  // collected by the helper, in order
    // Shows that done waits for the last descendant. For short_children it is 3 x 0.05 = 0.15
    // seconds.
    double min_seconds;
  } cases[] = {
      {.name = "plain", .body = "exit 0\n", .min_children = 0, .codes = {0}, .min_seconds = 0},
      {.name = "failure", .body = "exit 7\n", .min_children = 0, .codes = {7}, .min_seconds = 0},
      {.name = "hand_off",
       .body = "(sleep 0.4; exit 5) &\nexit 0\n",
       .min_children = 1,
       .codes = {0, 5},
       .min_seconds = 0.4},
      {.name = "leftover_child",
       .body = "(sleep 0.4; exit 0) &\nexit 66\n",
       .min_children = 1,
       .codes = {66, 0},
       .min_seconds = 0.4},
      {.name = "short_children",
       .body = "for i in 1 2 3; do sh -c 'sleep 0.05; exit 3'; done\nexit 0\n",
       .min_children = 1,
       .codes = {0},
       .min_seconds = 0.15},
      {.name = "windows_sized_code",
       .body = "echo 1602 > \"$VEMORA_EXIT_CODE_DIR/exit.$$\"\nexit 66\n",
       .min_children = 0,
       .codes = {1602},
       .min_seconds = 0},
      {.name = "stale_code_file",
       .body = "echo 1602 > \"$VEMORA_EXIT_CODE_DIR/exit.$$\"\nexit 1\n",
       .min_children = 0,
       .codes = {1},
       .min_seconds = 0},
      {.name = "grandchild",
       .body = "(sh -c 'sleep 0.4; exit 4' & exit 0) &\nexit 0\n",
       .min_children = 1,
       .codes = {0, 0, 4},
       .min_seconds = 0.4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = script(c.name + ".exe", "#!/bin/sh\n" + c.body);
    // Taken before the start, so the measured time covers the whole run including the sleeps.
    auto begin = std::chrono::steady_clock::now();
    auto run = start_process({path});
    ASSERT_TRUE(run) << run.error();
    auto reports = all_reports(**run);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.front().kind, Kind::started);
    Summary s = summarise(reports);
    EXPECT_EQ(s.started, 1);
    EXPECT_TRUE(s.done);
    EXPECT_GE(s.children, c.min_children);
    // Compares the order too: the script's own code comes before those of the descendants that
    // outlive it.
    EXPECT_EQ(s.codes, c.codes);
    EXPECT_GE(seconds, c.min_seconds);
  }
}

TEST_F(ProcessTest, TheStoreItselfNeverBecomesASubreaper) {
  auto run = start_process({script("plain.exe", "#!/bin/sh\nexit 0\n")});
  ASSERT_TRUE(run) << run.error();
  all_reports(**run);
  // Starts at -1 so that a 0 can only have been written by prctl. As a subreaper, this process
  // would be handed the orphaned descendants that belong to the helper.
  int subreaper = -1;
  ASSERT_EQ(::prctl(PR_GET_CHILD_SUBREAPER, &subreaper), 0);
  EXPECT_EQ(subreaper, 0);
}

TEST_F(ProcessTest, AChildNamesItsCreatorAndIsNotOlderThanIt) {
  // The wait keeps the script alive as long as its child. If the script ended first, the child
  // would be given a new parent and the check of r.parent would no longer hold.
  std::string path = script("tree.exe", "#!/bin/sh\nsleep 0.3 &\nwait\nexit 0\n");
  auto run = start_process({path});
  ASSERT_TRUE(run) << run.error();
  auto reports = all_reports(**run);
  ASSERT_FALSE(reports.empty());
  const ProcessReport root = reports.front();
  bool saw_child = false;
  for (const auto& r : reports) {
    if (r.kind != Kind::child) continue;
    saw_child = true;
    EXPECT_EQ(r.parent, root.pid);
    // Equal times are accepted, because parent and child can start within the same clock step.
    EXPECT_GE(r.start_time, root.start_time);
  }
  // Without this the loop would pass on a run that reported no child at all.
  EXPECT_TRUE(saw_child);
}

}  // namespace
}  // namespace vemora::platform

// Real runs under Windows: the program named by its path, arguments that
// arrive as they were given, a bootstrapper's child waited for, and the
// console host left out of the run.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/process.h"
#include "temp_folder.h"
#include "utils/program/process_wait.h"

namespace vemora {
namespace {

namespace fs = std::filesystem;
using platform::ProcessReport;
using Kind = ProcessReport::Kind;

// Starts real programs, mostly child_helper.exe from the test program's own folder, and checks
// what comes back. start_process gives a run whose reports all_reports collects, which shows the
// order of events and the children followed. run_process_and_wait gives just the final exit code
// or an error. The helper writes what it saw to a file where a test must know what reached the
// child.
fs::path helper() {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  return fs::path(self).parent_path() / L"child_helper.exe";
}

std::string utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// Polls at most 300 times with a 100 ms wait, about 30 seconds. It stops once the newest report is
// done. A run that takes longer returns what was gathered so far, so callers check that the last
// report is done.
std::vector<ProcessReport> all_reports(platform::ProcessRun& run) {
  std::vector<ProcessReport> out;
  for (int i = 0; i < 300; ++i) {
    for (auto& report : run.next_reports(std::chrono::milliseconds(100))) out.push_back(report);
    if (!out.empty() && out.back().kind == Kind::done) break;
  }
  return out;
}

// Binary mode keeps line ends as they were written. A file that cannot be opened reads as an empty
// string.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> quiet_lines;
// The view is copied into a string, so the stored line does not depend on the caller's buffer.
void keep_line(std::string_view line) { quiet_lines.emplace_back(line); }

TEST(Win32Process, ExitCodesComeBackWhole) {
  // The last code does not fit a signed 32-bit integer: it is passed to the helper as -1073741819
  // and must come back as 3221225477.
  for (std::uint32_t code : {0u, 3u, 1602u, 3221225477u}) {
    auto result =
        run_process_and_wait({utf8(helper()), "exit", std::to_string(static_cast<std::int32_t>(code))}, keep_line);
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(*result, code);
  }
}

// The bootstrapper ends at once with 0; its child goes on and fails.
TEST(Win32Process, TheWaitFollowsAChildThatOutlivesItsParent) {
  auto run = platform::start_process({utf8(helper()), "hand-off", "1500", "1603"});
  ASSERT_TRUE(run.ok()) << run.error();
  const auto reports = all_reports(**run);
  ASSERT_GE(reports.size(), 4u);
  EXPECT_EQ(reports.front().kind, Kind::started);
  EXPECT_EQ(reports.back().kind, Kind::done);
  std::uint32_t root = reports.front().pid;
  int children = 0;
  for (const auto& report : reports) {
    if (report.kind != Kind::child) continue;
    ++children;
    EXPECT_EQ(report.parent, root);
    // Process ids are reused, so a process that started before its supposed parent cannot be its
    // child.
    EXPECT_GE(report.start_time, reports.front().start_time);
  }
  EXPECT_EQ(children, 1);

  // The same hand-off through the waiting call: the result must be the child's 1603, not the 0 of
  // the parent that ended first.
  auto code = run_process_and_wait({utf8(helper()), "hand-off", "1500", "1603"}, keep_line);
  ASSERT_TRUE(code.ok()) << code.error();
  EXPECT_EQ(*code, 1603u);
}

// Under Wine the console host of a new console is a child of the started
// program, so a walk that took it would wait for it.
TEST(Win32Process, TheConsoleHostIsNeverAChild) {
  test::TempFolder dir;
  const fs::path list = dir.path() / L"list.txt";
  auto run = platform::start_process({utf8(helper()), "list", utf8(list)});
  ASSERT_TRUE(run.ok()) << run.error();
  const auto reports = all_reports(**run);
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back().kind, Kind::done);
  const std::string processes = read_file(list);
  const std::uint32_t root = reports.front().pid;
  // The listing is the started program's own.
  ASSERT_NE(processes.find("self " + std::to_string(root) + "\n"), std::string::npos) << processes;
  // Looks for a conhost.exe whose parent id is the started program. Without one, the empty list of
  // children below would prove nothing, so the test is skipped.
  if (processes.find(" " + std::to_string(root) + " conhost.exe") == std::string::npos) {
    GTEST_SKIP() << "this system started no console host under the program, so there was none to leave out:\n"
                 << processes;
  }
  std::vector<std::uint32_t> children;
  for (const auto& report : reports) {
    if (report.kind == Kind::child) children.push_back(report.pid);
  }
  EXPECT_TRUE(children.empty()) << "a console host was followed:\n" << processes;
}

TEST(Win32Process, APathWithBlanksAndChineseRunsWithItsArguments) {
  test::TempFolder dir;
  const fs::path folder = dir.path() / L"带 空格 的 目录";
  fs::create_directories(folder);
  const fs::path program = folder / L"帮手 程序.exe";
  fs::copy_file(helper(), program);
  const fs::path out = folder / L"参数.txt";
  // Each argument strains the quoting in its own way: blanks, a quote, a backslash at the end, two
  // backslashes before a quote, and an empty argument, which vanishes unless it is passed as an
  // empty pair of quotes.
  const std::vector<std::string> args = {"plain",      "two words",   "中文 参数", "quote\"inside",
                                         "trailing\\", "back\\\\\"q", ""};
  std::vector<std::string> argv = {utf8(program), "args", utf8(out)};
  argv.insert(argv.end(), args.begin(), args.end());
  auto code = run_process_and_wait(argv, keep_line);
  ASSERT_TRUE(code.ok()) << code.error();
  EXPECT_EQ(*code, 0u);
  std::string expected;
  // One line for each argument, so the empty one at the end must show up as a bare newline.
  for (const auto& arg : args) expected += arg + "\n";
  EXPECT_EQ(read_file(out), expected);
}

// "cmd" with no folder is the system folder's program.
TEST(Win32Process, ABareNameIsTheSystemFoldersProgram) {
  auto code = run_process_and_wait({"cmd", "/c", "exit 7"}, keep_line);
  ASSERT_TRUE(code.ok()) << code.error();
  EXPECT_EQ(*code, 7u);
}

// A bare name the system folders lack is no program at all: not the one
// of that name waiting in the working folder.
TEST(Win32Process, ABareNameMissingFromTheSystemFoldersIsNotFound) {
  test::TempFolder dir;
  fs::copy_file(helper(), dir.path() / L"vemora_planted_helper.exe");
  const fs::path marker = dir.path() / L"ran.txt";
  wchar_t before[MAX_PATH + 1];
  ASSERT_NE(GetCurrentDirectoryW(MAX_PATH + 1, before), 0u);
  ASSERT_TRUE(SetCurrentDirectoryW(dir.path().c_str()));
  // If the planted copy did run, its "args" mode would write "ran" to the marker, which is checked
  // as a second proof.
  auto code = run_process_and_wait({"vemora_planted_helper", "args", utf8(marker), "ran"}, keep_line);
  // Restored before the assertions, because a failing ASSERT returns at once and would leave later
  // tests in this folder. A process's working folder also cannot be deleted, and dir is about to
  // go.
  SetCurrentDirectoryW(before);
  ASSERT_FALSE(code.ok()) << "the working folder's program ran";
  EXPECT_NE(code.error().find("(0x80070002)"), std::string::npos) << code.error();
  EXPECT_FALSE(fs::exists(marker));
}

TEST(Win32Process, StartFailuresNameTheErrorAsAnHresult) {
  test::TempFolder dir;
  const fs::path broken = dir.path() / L"坏的.exe";
  // The temporary stream closes at the end of this statement, so the file is written and no longer
  // open when it is started.
  std::ofstream(broken, std::ios::binary) << "not a program";
  struct Case {
    std::string program;
    std::string hresult;
  } cases[] = {
      {utf8(dir.path() / L"没有.exe"), "(0x80070002)"},  // ERROR_FILE_NOT_FOUND
      {utf8(broken), "(0x800700C1)"},                    // ERROR_BAD_EXE_FORMAT
  };
  // A Win32 code becomes an HRESULT by placing it in the low 16 bits under 0x8007: 2 gives
  // 0x80070002, and 193, which is 0xC1, gives 0x800700C1.
  for (const auto& c : cases) {
    auto run = platform::start_process({c.program});
    ASSERT_FALSE(run.ok()) << c.program;
    EXPECT_EQ(run.error().rfind("CreateProcessW失败：", 0), 0u) << run.error();
    EXPECT_NE(run.error().find(c.hresult), std::string::npos) << run.error();
  }
}

}  // namespace
}  // namespace vemora

// Uninstall through the registry stand-in: which command runs, how its
// path is read, and the reply afterwards.
#include "utils/program/uninstall.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>

#include <gtest/gtest.h>

#include "fakes/fake_shell.h"
#include "bridge/records.h"
#include "scoped_env.h"
#include "utils/database/temp_data_home.h"
#include "utils/program/neighbours_recorder.h"
#include "utils/program/process_wait.h"

namespace vemora {
namespace {

namespace fs = std::filesystem;

// Ends with a backslash so that a key name can be appended directly.
const std::string kUninstall = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// Gives each test its own machine root, fills it by shell scripts and lets the code under test
// list and run what they left there. The fixture members are destroyed in reverse order, so the
// environment goes before the temporary home it points into.
class UninstallTest : public testing::Test {
 protected:
  // Must come before any `sh` call, because the child shell takes its environment from this
  // process.
  void SetUp() override {
    machine_ = home_.root() / "machine";
    fs::create_directories(machine_);
    env_.set("VEMORA_MACHINE_ROOT", machine_.string());
  }

  // Runs shell lines with $REG set to the registry helper.
  void sh(const std::string& lines) {
    std::string script = (home_.root() / "fixture.sh").string();
    // The temporary stream is closed at the end of this statement, so the script is complete on
    // disk before the shell opens it. With `set -e` the first failing line ends the script with a
    // non-zero status, which the assertion below reports together with the lines.
    std::ofstream(script) << "set -e\nREG='" << VEMORA_SOURCE_DIR << "/tools/registry/registry.sh'\n" << lines;
    ASSERT_EQ(std::system(("sh '" + script + "'").c_str()), 0) << lines;
  }

  // An uninstaller at a Windows path that, when `removes`, deletes the
  // entry KEY and ends with 0; otherwise ends with 1602 and leaves it.
  std::string uninstaller(const std::string& windows_path, const std::string& key, bool removes) {
    // A POSIX exit status keeps only eight bits, so 1602 can't be passed on whole: 1602 - 6 * 256
    // = 66.
    std::string body = removes ? "\"$REG\" delete '" + kUninstall + key + "'\nexit 0\n" : "exit 66\n";
    // Returns shell lines for `sh` and runs nothing itself. The registry helper's `drive` turns
    // the Windows path into the file to write. The EOF marker is unquoted, so `$REG` in the body
    // is replaced while the file is being written.
    return "f=$(\"$REG\" drive '" + windows_path +
           "')\nmkdir -p \"$(dirname \"$f\")\"\n"
           "cat > \"$f\" <<EOF\n#!/bin/sh\nREG='" VEMORA_SOURCE_DIR "/tools/registry/registry.sh'\n" +
           body + "EOF\nchmod +x \"$f\"\n";
  }

  // Returns the lines that register a program. An empty `plain` or `quiet` leaves that value out
  // altogether instead of storing an empty one. The values stand in single quotes, so backslashes
  // and double quotes reach the registry unchanged, but a value must not contain a single quote.
  std::string entry(const std::string& key, const std::string& name, const std::string& plain,
                    const std::string& quiet) {
    std::string k = kUninstall + key;
    std::string lines = "\"$REG\" add-key '" + k + "'\n\"$REG\" set '" + k + "' DisplayName REG_SZ '" + name + "'\n";
    if (!plain.empty()) lines += "\"$REG\" set '" + k + "' UninstallString REG_SZ '" + plain + "'\n";
    if (!quiet.empty()) lines += "\"$REG\" set '" + k + "' QuietUninstallString REG_SZ '" + quiet + "'\n";
    return lines;
  }

  ProgramNeighbours neighbours(test::Recorder& recorder) {
    ProgramNeighbours around = recorder.neighbours();
    ProgramNeighbours live = live_neighbours(shell_);
    around.list_programs = live.list_programs;
    around.run_and_wait = [&recorder](const platform::ProcessCommand& command) {
      const auto& argv = command.argv;
      // Noted before the run, so an attempt with an empty command line still leaves "run " in the
      // effects.
      recorder.note("run " + (argv.empty() ? std::string() : fs::path(argv.front()).filename().string()));
      recorder.keep_run(command);
      return run_process_and_wait(command, [](std::string_view) {});
    };
    around.file_exists = live.file_exists;
    around.native_program = live.native_program;
    return around;
  }

  test::TempDataHome home_;
  test::ScopedEnv env_;
  fs::path machine_;
  test::FakeShell shell_;
};

// All cases share one registry, and entries that are not removed stay for the later ones, so each
// case has its own key and display name. The code is 302 where the asked program's entry is still
// there afterwards, and 0 where it was removed or no program has exactly that name.
TEST_F(UninstallTest, Table) {
  // These effects are expected after every case in this order, even when no program was started.
  const std::vector<std::string> tail = {"refresh", "pause 100", "download list"};
  struct Case {
    std::string name;
    // In the quiet case plain.exe is made to fail and keep the entry, so choosing it would show in
    // the code as well as in the effects.
    std::string fixture;
    std::string asked;
    std::int64_t code;
    std::string ran;   // file name of the program started, "" for none
    std::string rest;  // what follows the quoted program on its Windows command line
  } cases[] = {
      {.name = "no such program", .fixture = "", .asked = "不存在的程序", .code = 0, .ran = "", .rest = ""},
      {.name = "the quiet command is preferred",
       .fixture = entry("a", "甲", "\"C:\\A\\plain.exe\"", "\"C:\\A\\quiet.exe\" /S") +
                  uninstaller("C:\\A\\plain.exe", "a", false) + uninstaller("C:\\A\\quiet.exe", "a", true),
       .asked = "甲",
       .code = 0,
       .ran = "quiet.exe",
       .rest = " /S"},
      {.name = "the plain one without a quiet one",
       .fixture = entry("b", "乙", "\"C:\\B\\plain.exe\"", "") + uninstaller("C:\\B\\plain.exe", "b", true),
       .asked = "乙",
       .code = 0,
       .ran = "plain.exe",
       .rest = ""},
      {.name = "an unquoted path with blanks",
       .fixture = entry("c", "丙", "C:\\Program Files\\C Dir\\un.exe /S", "") +
                  uninstaller("C:\\Program Files\\C Dir\\un.exe", "c", true),
       .asked = "丙",
       .code = 0,
       .ran = "un.exe",
       .rest = " /S"},
      {.name = "a bare name is the system folder's program",
       .fixture =
           entry("g", "己", "MsiExec.exe /X{1234}", "") + uninstaller("C:\\Windows\\System32\\MsiExec.exe", "g", true),
       .asked = "己",
       .code = 0,
       .ran = "MsiExec.exe",
       .rest = " /X{1234}"},
      {.name = "the uninstaller was cancelled",
       .fixture = entry("d", "丁", "\"C:\\D\\un.exe\"", "") + uninstaller("C:\\D\\un.exe", "d", false),
       .asked = "丁",
       .code = 302,
       .ran = "un.exe",
       .rest = ""},
      {.name = "no command at all",
       .fixture = entry("e", "戊", "", ""),
       .asked = "戊",
       .code = 302,
       .ran = "",
       .rest = ""},
      {.name = "another letter case is another name",
       .fixture = entry("f", "Foo", "\"C:\\F\\un.exe\"", "") + uninstaller("C:\\F\\un.exe", "f", true),
       .asked = "foo",
       .code = 0,
       .ran = "",
       .rest = ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.fixture.empty()) sh(c.fixture);
    test::Recorder recorder;
    testing::internal::CaptureStdout();
    std::int64_t code = uninstall_program(neighbours(recorder), c.asked);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, c.code);
    std::vector<std::string> expected;
    if (!c.ran.empty()) expected.push_back("run " + c.ran);
    // An entry without a command still reaches `run_and_wait` with an empty argv, hence a "run "
    // without a name.
    if (c.name == "no command at all") expected.push_back("run ");
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(recorder.effects, expected);
    if (!c.ran.empty()) {
      // Stops the test here when the count is wrong, since the next line indexes both lists.
      ASSERT_EQ(recorder.windows_lines.size(), 1u);
      EXPECT_EQ(recorder.windows_lines[0], "\"" + recorder.runs[0][0] + "\"" + c.rest);
    }
    if (c.name == "the quiet command is preferred") {
      // The newlines on both sides demand a line of its own holding the command as registered,
      // with its Windows path and not the native one.
      EXPECT_NE(out.find("\n\"C:\\A\\quiet.exe\" /S\n"), std::string::npos) << out;
    }
  }
}

// Each uninstaller waits until the other one has started: run one after
// the other, the first would give up after 10 s and leave its entry.
TEST_F(UninstallTest, SeveralUninstallsRunAtOnce) {
  // Builds an entry and a script that touches its own marker, waits for the other's and only then
  // deletes its entry. The wait is 200 rounds of 0.05 s, which makes the 10 s. `\\$` reaches the
  // heredoc as `\$`, so `n` is evaluated when the uninstaller runs and not when its file is
  // written.
  auto meeting = [&](const std::string& key, const std::string& mine, const std::string& other) {
    std::string dir = (home_.root() / "meet").string();
    return entry(key, key + " app", "\"C:\\" + key + "\\un.exe\"", "") + "f=$(\"$REG\" drive 'C:\\" + key +
           "\\un.exe')\nmkdir -p \"$(dirname \"$f\")\" '" + dir +
           "'\ncat > \"$f\" <<EOF\n#!/bin/sh\n"
           "touch '" +
           dir + "/" + mine + "'\nn=0\nwhile [ ! -e '" + dir + "/" + other +
           "' ]; do n=\\$((n+1)); [ \\$n -gt 200 ] && exit 1; sleep 0.05; done\n'" VEMORA_SOURCE_DIR
           "/tools/registry/registry.sh' delete '" +
           kUninstall + key + "'\nEOF\nchmod +x \"$f\"\n";
  };
  // Both programs are registered before either uninstall starts, so neither thread works on a
  // half-built fixture.
  sh(meeting("p", "p.started", "q.started") + meeting("q", "q.started", "p.started"));
  test::Recorder first, second;
  // `std::launch::async` is needed: a deferred call would start only at its `get`, and the first
  // uninstaller would wait in vain for the second. Each thread has its own recorder, so their
  // effects don't mix.
  auto a = std::async(std::launch::async, [&] { return uninstall_program(neighbours(first), "p app"); });
  auto b = std::async(std::launch::async, [&] { return uninstall_program(neighbours(second), "q app"); });
  EXPECT_EQ(a.get(), 0);
  EXPECT_EQ(b.get(), 0);
}

// The exact text is compared, so the key order counts, and `msg` and `data` must appear even when
// they were not set.
TEST_F(UninstallTest, ReplyForm) {
  CommandReply reply;
  reply.code = 302;
  EXPECT_EQ(to_json(reply), R"({"code":302,"msg":"","data":null})");
}

}  // namespace
}  // namespace vemora

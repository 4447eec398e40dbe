// Windows command-line reading: installer parameters, whole uninstall
// commands, and quoting an unquoted program path that holds blanks.
#include "utils/program/command_line.h"

#include <set>

#include <gtest/gtest.h>

namespace vemora {
namespace {

using Args = std::vector<std::string>;

// Runs tables of command lines through the argument splitter, the whole-command splitter, the
// program/rest splitter and the path quoter. Arguments follow the backslash-and-quote rules, while
// the program name in front of them has a simpler rule, so parameters alone and whole commands go
// through different functions. No shell is involved: $HOME and the semicolon stay plain text.
TEST(CommandLine, SplitsArgumentsByTheRuntimeRules) {
  struct Case {
    std::string text;
    Args args;
  } cases[] = {
      {"", {}},
      {"   \t ", {}},
      {"/S", {"/S"}},
      {"/S  /D=C:\\App", {"/S", "/D=C:\\App"}},
      {"\"two words\" x", {"two words", "x"}},
      {"a\"b c\"d", {"ab cd"}},
      {"\\\\\"x\"", {"\\x"}},                // 2 backslashes + quote: one backslash, quoting
      {"\\\"x", {"\"x"}},                    // 1 backslash + quote: a literal quote
      {"\\\\\\\"x", {"\\\"x"}},              // 3 backslashes + quote
      {"C:\\dir\\ x", {"C:\\dir\\", "x"}},   // backslashes without a quote are literal
      {"\"a \"\"b\"\" c\"", {"a \"b\" c"}},  // "" inside quotes
      {"\"\"", {""}},
      {"x \"unterminated y", {"x", "unterminated y"}},
      {"$HOME;rm -rf /", {"$HOME;rm", "-rf", "/"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(split_arguments(c.text), c.args);
  }
}

// A backslash never escapes in the name, and a quote in its middle is an ordinary character, so
// un\"x.exe keeps both. A quote at the start groups blanks, and without a closing one the name
// runs to the end.
TEST(CommandLine, TheProgramNameFollowsItsOwnRule) {
  struct Case {
    std::string text;
    Args args;
  } cases[] = {
      {"", {}},
      {"\"C:\\Program Files\\App\\uninst.exe\" /S", {"C:\\Program Files\\App\\uninst.exe", "/S"}},
      {"C:\\App\\un\\\"x.exe /S", {"C:\\App\\un\\\"x.exe", "/S"}},  // no escapes in the name
      {"MsiExec.exe /X{1234-ABCD}", {"MsiExec.exe", "/X{1234-ABCD}"}},
      {"\"C:\\a b\\u.exe", {"C:\\a b\\u.exe"}},
      {"  u.exe", {"u.exe"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(split_command_line(c.text), c.args);
  }
}

TEST(CommandLine, TheRestAfterTheProgramIsKeptAsWritten) {
  struct Case {
    std::string text;
    std::string program;
    std::string rest;
  } cases[] = {
      {.text = "", .program = "", .rest = ""},
      {.text = "  ", .program = "", .rest = ""},
      {.text = "\"C:\\a b\\u.exe\" /S", .program = "C:\\a b\\u.exe", .rest = " /S"},
      {.text = "MsiExec.exe /X{1234-ABCD}", .program = "MsiExec.exe", .rest = " /X{1234-ABCD}"},
      {.text = "u.exe  /v\"/qn X=\\\"a b\\\"\"", .program = "u.exe", .rest = "  /v\"/qn X=\\\"a b\\\"\""},
      {.text = "\"C:\\u.exe\"/S", .program = "C:\\u.exe", .rest = "/S"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const ProgramAndRest parts = split_program(c.text);
    EXPECT_EQ(parts.program, c.program);
    EXPECT_EQ(parts.rest, c.rest);
  }
}

TEST(CommandLine, QuotesTheShortestExistingExePrefix) {
  // Stands in for the disk. The lookup is exact, so u.EXE is found only if the path is passed on
  // with its case unchanged.
  std::set<std::string> files = {"C:\\Program Files\\App\\uninst.exe", "C:\\Program Files\\App Two\\u.EXE"};
  auto exists = [&](const std::string& path) { return files.count(path) != 0; };
  struct Case {
    std::string command;
    std::string quoted;
  } cases[] = {
      {"C:\\Program Files\\App\\uninst.exe /S", "\"C:\\Program Files\\App\\uninst.exe\" /S"},
      {"C:\\Program Files\\App\\uninst.exe", "\"C:\\Program Files\\App\\uninst.exe\""},
      {"C:\\Program Files\\App Two\\u.EXE --x y.exe", "\"C:\\Program Files\\App Two\\u.EXE\" --x y.exe"},
      {"\"C:\\Program Files\\App\\uninst.exe\" /S", "\"C:\\Program Files\\App\\uninst.exe\" /S"},  // already quoted
      {"C:\\Program Files\\Gone\\uninst.exe /S", "C:\\Program Files\\Gone\\uninst.exe /S"},        // nothing exists
      {"C:\\App\\uninst.exe /S", "C:\\App\\uninst.exe /S"},  // no blank in the path: nothing to quote
      {"C:\\Program Files\\App\\uninst.exex /S", "C:\\Program Files\\App\\uninst.exex /S"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(quote_program_path(c.command, exists), c.quoted);
  }
}

}  // namespace
}  // namespace vemora

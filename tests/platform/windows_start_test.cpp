// Windows starts as decided before any system call: the quoted command
// line, which program a bare name means, the elevated retry on error 740
// and the error text.
#include "platform/windows_start.h"

#include <gtest/gtest.h>

namespace vemora::platform {
namespace {

TEST(WindowsStart, ArgumentsAreQuotedForTheRuntimesParser) {
  struct Case {
    std::string argument;
    std::string quoted;
  } cases[] = {
      {"plain", "plain"},
      {"", "\"\""},
      {"two words", "\"two words\""},
      {"a\\b", "a\\b"},
      {"trailing\\", "trailing\\"},
      {"end \\", "\"end \\\\\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"back\\\"q", "\"back\\\\\\\"q\""},
      {"中文 参数", "\"中文 参数\""},
      {"tab\there", "\"tab\there\""},
  };
  for (const auto& c : cases) EXPECT_EQ(quote_windows_argument(c.argument), c.quoted) << c.argument;
}

// An empty result means the program names a place: a slash, a backslash or a drive colon is
// enough, so "D:tool" counts. A bare name without a dot gains ".exe", while "setup.v2" already has
// one and is kept.
TEST(WindowsStart, OnlyABareNameIsLookedForInTheSystemFolder) {
  struct Case {
    std::string program;
    std::string file;
  } cases[] = {
      {"msiexec.exe", "msiexec.exe"},
      {"tool", "tool.exe"},
      {"setup.v2", "setup.v2"},
      {"C:\\Apps\\tool.exe", ""},
      {"sub\\tool", ""},
      {"sub/tool", ""},
      {"D:tool", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(bare_program_file(c.program), c.file) << c.program;
}

// The head is quoted even without blanks, as "C:\a.exe" shows, while later arguments are quoted
// only when they need it. The parameters form leaves the program out, so a lone program gives an
// empty text.
TEST(WindowsStart, TheProgramIsAlwaysQuotedAtTheHead) {
  EXPECT_EQ(windows_command_line({"C:\\Program Files\\应用\\setup.exe", "/S", "/D=C:\\a b"}),
            "\"C:\\Program Files\\应用\\setup.exe\" /S \"/D=C:\\a b\"");
  EXPECT_EQ(windows_command_line({"C:\\a.exe"}), "\"C:\\a.exe\"");
  EXPECT_EQ(windows_command_line({}), "");
  EXPECT_EQ(windows_parameters({"C:\\a.exe", "x y", "z"}), "\"x y\" z");
  EXPECT_EQ(windows_parameters({"C:\\a.exe"}), "");
}

// The written text is appended without requoting, since its own quotes and backslashes are already
// meant for the program. It has to bring its own leading blank, because the command line adds
// none.
TEST(WindowsStart, AWrittenTextFollowsAsItIs) {
  const std::string written = " /v\"/qn INSTALLDIR=\\\"C:\\Program Files\\X\\\"\" /D=C:\\a b";
  EXPECT_EQ(windows_command_line({"C:\\a b\\setup.exe"}, written), "\"C:\\a b\\setup.exe\"" + written);
  EXPECT_EQ(windows_command_line({"C:\\msiexec.exe", "/i", "C:\\x y.msi"}, " /qn"),
            "\"C:\\msiexec.exe\" /i \"C:\\x y.msi\" /qn");
  // The shell puts its own blank between the file and the parameters.
  EXPECT_EQ(windows_parameters({"C:\\setup.exe"}, " \t/S /D=C:\\a b"), "/S /D=C:\\a b");
  EXPECT_EQ(windows_parameters({"C:\\msiexec.exe", "/i", "x y.msi"}, " /qn"), "/i \"x y.msi\" /qn");
}

// The Win32 code sits in the low 16 bits under 0x80070000: 193 is 0xC1, giving 0x800700C1. With no
// system message the code stands alone, without brackets.
TEST(WindowsStart, ErrorTextsCarryTheHresultInUpperCase) {
  EXPECT_EQ(create_process_error_text(193, "%1 不是有效的 Win32 应用程序。"),
            "CreateProcessW失败：%1 不是有效的 Win32 应用程序。 (0x800700C1)");
  EXPECT_EQ(create_process_error_text(740, ""), "CreateProcessW失败：0x800702E4");
  // Only the low half survives, so 0x12345 becomes 0x2345 under the prefix; zero stays zero and so
  // still means success.
  EXPECT_EQ(hresult_from_win32(0x12345), 0x80072345u);
  EXPECT_EQ(hresult_from_win32(0), 0u);
  EXPECT_EQ(hresult_text(0x8007000Au), "0x8007000A");
}

// The second callable stands for the elevated start, and its counter shows whether it ran.
TEST(WindowsStart, OnlyErrorSevenFortyAsksForElevation) {
  struct Case {
    std::uint32_t first_error;
    bool elevates;
  } cases[] = {{740, true}, {5, false}, {2, false}, {1223, false}};
  for (const auto& c : cases) {
    int elevated = 0;
    // The returned type picks the outcome: an unsigned 32-bit value is an error code, an int is
    // the started result.
    auto attempt = start_elevating_when_required<int>([&]() -> StartAttempt<int> { return c.first_error; },
                                                      [&]() -> StartAttempt<int> { return ++elevated, 42; });
    EXPECT_EQ(elevated, c.elevates ? 1 : 0) << c.first_error;
    if (c.elevates) {
      EXPECT_EQ(std::get<int>(attempt), 42);
    } else {
      EXPECT_EQ(std::get<std::uint32_t>(attempt), c.first_error);
    }
  }
  // A refused elevation (the user said no) is that error, not 740.
  auto refused = start_elevating_when_required<int>([]() -> StartAttempt<int> { return 740u; },
                                                    []() -> StartAttempt<int> { return 1223u; });
  EXPECT_EQ(std::get<std::uint32_t>(refused), 1223u);
  // A start that works is never retried.
  int elevated = 0;
  auto started = start_elevating_when_required<int>([]() -> StartAttempt<int> { return 7; },
                                                    [&]() -> StartAttempt<int> { return ++elevated, 0; });
  EXPECT_EQ(std::get<int>(started), 7);
  EXPECT_EQ(elevated, 0);
}

}  // namespace
}  // namespace vemora::platform

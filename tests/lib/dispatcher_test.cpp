/*
 * Checks the command table itself, then calls commands by name against a FakeShell and compares
 * the reply's ok flag, its body text and the shell calls recorded on the way. The cases cover
 * inline commands, task commands, unknown names, bad arguments and bodies that throw. Each test or
 * table case starts with its own shell, so a recorded sequence belongs to the calls made there.
 */
#include <gtest/gtest.h>

#include <new>
#include <set>
#include <stdexcept>

#include "fakes/call.h"
#include "fakes/fake_shell.h"
#include "lib/command_table.h"

namespace vemora {
namespace {

using test::call_command;
using test::FakeShell;

// Both counts are needed: a name entered twice among 45 rows would leave the table at 45 but the
// set at 44.
TEST(CommandTable, HoldsTheFortyFiveNamesOnce) {
  std::set<std::string_view> names;
  for (const auto& spec : command_table()) names.insert(spec.name);
  EXPECT_EQ(command_table().size(), 45u);
  EXPECT_EQ(names.size(), 45u);
  for (const char* inline_name : {"exit", "minimize", "dragging", "set_window_corner_radius"}) {
    ASSERT_NE(find_command(inline_name), nullptr);
    EXPECT_EQ(find_command(inline_name)->runs, Runs::inline_main) << inline_name;
  }
}

// The dispatcher runs a row's body unasked, so a row without one would crash
// the first call of its name.
TEST(CommandTable, EveryRowHasABody) {
  for (const auto& spec : command_table()) EXPECT_NE(spec.body, nullptr) << spec.name;
}

// Names match exactly, so a capital letter or a trailing space is enough to miss. The reply
// repeats the name unchanged, and the shell is not touched.
TEST(Dispatch, UnknownNamesAreNotFound) {
  FakeShell shell;
  for (const char* name : {"Exit", "exit ", "get_window_hwnd", ""}) {
    auto reply = call_command(shell, name);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.body, "Command " + std::string(name) + " not found");
  }
  EXPECT_TRUE(shell.calls().empty());
}

// A radius of 14 becomes corner ellipses of 28x28, and -5 is treated as 0. A handle that belongs
// to no window is an error, while dragging an unknown label succeeds and does nothing. 2147483648
// is one above the i32 maximum, so it is refused as an argument before any window is looked up.
TEST(Dispatch, InlineCommandsAgainstTheShell) {
  struct Case {
    const char* name;
    const char* args;
    bool ok;
    const char* body;
    std::vector<std::string> calls;
  } cases[] = {
      {"exit", "{}", true, "null", {"exit 0"}},
      {"minimize", "{}", true, "null", {"minimize main"}},
      {"dragging", R"({"name":"setting"})", true, "null", {"drag setting"}},
      {"dragging", R"({"name":"nowhere"})", true, "null", {}},
      {"dragging",
       "{}",
       false,
       "invalid args `name` for command `dragging`: command dragging missing required key name",
       {}},
      {"set_window_corner_radius",
       R"({"hwndValue":4097,"radius":14})",
       true,
       "null",
       {"region main 2,3-1085,684 28x28"}},
      {"set_window_corner_radius",
       R"({"hwndValue":4099,"radius":0})",
       true,
       "null",
       {"region setting 2,3-599,398 0x0"}},
      {"set_window_corner_radius",
       R"({"hwndValue":4099,"radius":-5})",
       true,
       "null",
       {"region setting 2,3-599,398 0x0"}},
      {"set_window_corner_radius", R"({"hwndValue":12345,"radius":14})", false, "GetWindowRect failed", {}},
      {"set_window_corner_radius",
       R"({"hwndValue":4097,"radius":2147483648})",
       false,
       "invalid args `radius` for command `set_window_corner_radius`: invalid value: integer `2147483648`, expected i32",
       {}},
  };
  for (const auto& c : cases) {
    FakeShell shell;
    auto reply = call_command(shell, c.name, c.args);
    EXPECT_EQ(reply.ok, c.ok) << c.name << " " << c.args;
    EXPECT_EQ(reply.body, c.body) << c.name << " " << c.args;
    EXPECT_EQ(shell.calls(), c.calls) << c.name << " " << c.args;
  }
}

TEST(Dispatch, MinimizeWithoutMainDoesNothing) {
  FakeShell shell;
  shell.remove_window("main");
  auto reply = call_command(shell, "minimize");
  EXPECT_TRUE(reply.ok);
  EXPECT_EQ(reply.body, "null");
  EXPECT_EQ(shell.calls(), std::vector<std::string>{});
}

// The region starts at 2,3 and ends one short of the width and two short of the height: 300x200
// gives 299,198.
TEST(Dispatch, CornerRegionOfAThreeHundredByTwoHundredWindow) {
  FakeShell shell;
  shell.add_window("main", test::FakeWindow{{0, 0}, {300, 200}, "", true, false, 77, {}});
  auto reply = call_command(shell, "set_window_corner_radius", R"({"hwndValue":77,"radius":14})");
  ASSERT_TRUE(reply.ok) << reply.body;
  EXPECT_EQ(shell.window("main").region, (platform::RoundRegion{2, 3, 299, 198, 28, 28}));
  // The same label and handle, now with width 0: one empty side is enough for the command to
  // refuse.
  shell.add_window("main", test::FakeWindow{{0, 0}, {0, 200}, "", true, false, 77, {}});
  EXPECT_EQ(call_command(shell, "set_window_corner_radius", R"({"hwndValue":77,"radius":14})").body,
            "Invalid window size");
}

// An empty object and a null payload give the same message, so a call without arguments reads as
// one that lacks the key.
TEST(Dispatch, TaskCommandsCheckArgumentsBeforeTheirBody) {
  FakeShell shell;
  auto missing = call_command(shell, "app_data", "{}");
  EXPECT_EQ(missing.body, "invalid args `appId` for command `app_data`: command app_data missing required key appId");
  auto no_object = test::call_with_payload(shell, "app_data", platform::Payload{nlohmann::json()});
  EXPECT_EQ(no_object.body, missing.body);
}

// A shell whose window operations throw, as a failing platform call might.
class ThrowingShell : public FakeShell {
 public:
  // The two overrides cover both ways a command runs: minimize is reached by an inline command,
  // set_title by a runtime task.
  Status minimize(const std::string&) override { throw std::bad_alloc(); }
  Status set_title(const std::string&, const std::string&) override { throw std::runtime_error("window gone"); }
};

// The exception's what() text follows "internal error: " in the reply. The last call shows that
// commands are still served after a throw; its "false" holds only while nothing in this process
// has sent start_exit.
TEST(Dispatch, AThrowingBodyIsRejectedAsAnInternalError) {
  ThrowingShell shell;
  EXPECT_EQ(call_command(shell, "minimize").body, "internal error: std::bad_alloc");  // inline, main thread
  auto task = call_command(shell, "setting_show");                                    // runtime task
  EXPECT_FALSE(task.ok);
  EXPECT_EQ(task.body, "internal error: window gone");
  EXPECT_EQ(call_command(shell, "is_start").body, "false");  // the workers live on
}

}  // namespace
}  // namespace vemora

/*
 * Calls the window commands by name on a FakeShell and compares replies and recorded shell calls;
 * centred_over and first_executable are tested directly. In these cases a command with nothing to
 * act on still answers "null", so the recorded calls are what tells acting from doing nothing. Two
 * things outlive a shell: the configured identity, which tests that check a title or version set
 * first, and the start flag.
 */
#include <gtest/gtest.h>

#include "fakes/call.h"
#include "fakes/fake_shell.h"
#include "lib/configured_identity.h"
#include "lib/window_commands.h"
#include "platform/drive_path.h"
#include "platform/temp_machine.h"

namespace vemora {
namespace {

using test::call_command;
using test::FakeShell;
using test::FakeWindow;

const std::string kTitle = "澄澜应用商店";

// Replaces the identity for the whole process, so a value stays until the next call; std::nullopt
// stands for a value that is not configured.
void configure(std::optional<std::string> name, std::optional<std::string> version) {
  set_configured_identity({std::move(name), std::move(version)});
}

// Each axis is main's position plus half the size difference, rounded down: 100 + (1086 - 600) / 2
// = 343. A difference of 487 gives 243, and -101 gives -51, where plain C++ division would give
// -50. A main window smaller than setting therefore yields an offset to the left and upwards,
// which may be negative.
TEST(CentredOver, HalvesSignedDifferencesTowardNegativeInfinity) {
  struct Case {
    platform::Position main;
    platform::Size main_size;
    platform::Size setting_size;
    platform::Position expected;
  } cases[] = {
      {{100, 50}, {1086, 686}, {600, 400}, {343, 193}}, {{100, 100}, {500, 300}, {600, 400}, {50, 50}},
      {{0, 0}, {1087, 686}, {600, 400}, {243, 143}},    {{0, 0}, {499, 299}, {600, 400}, {-51, -51}},
      {{0, 0}, {0, 0}, {600, 400}, {-300, -200}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(centred_over(c.main, c.main_size, c.setting_size), c.expected)
        << c.main_size.width << "x" << c.main_size.height;
  }
}

// Show must come last, so that the window does not appear with an old title or in an old place.
// The position 343,193 is the first case of the centring test above.
TEST(SettingShow, TitlesCentresAndShowsSetting) {
  configure(kTitle, "1.0.2");
  FakeShell shell;
  auto reply = call_command(shell, "setting_show");
  EXPECT_TRUE(reply.ok);
  EXPECT_EQ(reply.body, "null");
  EXPECT_EQ(shell.calls(),
            (std::vector<std::string>{"title setting " + kTitle, "move setting 343,193", "show setting"}));
}

// Position and size both fall back to zero, so setting lands at (0 - 600) / 2 = -300 and (0 - 400)
// / 2 = -200. The window is shown all the same, and the unset product name gives an empty title.
TEST(SettingShow, UnreadableOrMissingMainCountsAsZero) {
  configure(std::nullopt, std::nullopt);
  FakeShell unreadable;
  unreadable.unreadable = {"main"};
  (void)call_command(unreadable, "setting_show");
  EXPECT_EQ(unreadable.calls(), (std::vector<std::string>{"title setting ", "move setting -300,-200", "show setting"}));

  FakeShell no_main;
  no_main.remove_window("main");
  (void)call_command(no_main, "setting_show");
  EXPECT_EQ(no_main.window("setting").position, (platform::Position{-300, -200}));
}

// A missing window is not an error for either command: the reply is ok and no call reaches the
// shell.
TEST(SettingShow, AndHideDoNothingWithoutSetting) {
  for (const char* name : {"setting_show", "setting_hide"}) {
    FakeShell shell;
    shell.remove_window("setting");
    auto reply = call_command(shell, name);
    EXPECT_TRUE(reply.ok) << name;
    EXPECT_TRUE(shell.calls().empty()) << name;
  }
}

// The order matters: the page reloads once the window is out of sight.
TEST(SettingHide, HidesThenReloads) {
  FakeShell shell;
  auto reply = call_command(shell, "setting_hide");
  EXPECT_EQ(reply.body, "null");
  EXPECT_EQ(shell.calls(), (std::vector<std::string>{"hide setting", "reload setting"}));
  EXPECT_FALSE(shell.window("setting").visible);
}

// start_init emits only while the start window exists, and start_leave focuses main before it
// emits. Step names match exactly, so START_EXIT and "start_exit " with its trailing space count
// as unknown; unknown steps still answer "null" and touch nothing.
TEST(HtmlStatus, StepsOfTheStartSequence) {
  struct Case {
    const char* args;
    bool with_start;
    std::vector<std::string> calls;
  } cases[] = {
      {R"({"name":"start_init"})", true, {"emit main_show \"\""}},
      {R"({"name":"start_init"})", false, {}},
      {R"({"name":"start_leave"})", true, {"focus main", "emit main_show \"\""}},
      {R"({"name":"START_EXIT"})", true, {}},
      {R"({"name":"start_exit "})", true, {}},
      {R"({"name":"other"})", true, {}},
  };
  for (const auto& c : cases) {
    FakeShell shell;
    if (!c.with_start) shell.remove_window("start");
    auto reply = call_command(shell, "html_status", c.args);
    EXPECT_TRUE(reply.ok) << c.args;
    EXPECT_EQ(reply.body, "null") << c.args;
    EXPECT_EQ(shell.calls(), c.calls) << c.args;
  }
}

// Unlike an unknown step name, an absent key is rejected.
TEST(HtmlStatus, RejectsAMissingName) {
  FakeShell shell;
  auto reply = call_command(shell, "html_status", "{}");
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.body, "invalid args `name` for command `html_status`: command html_status missing required key name");
}

// The start flag is process-wide: this is the only test that sets it.
TEST(IsStart, FalseUntilStartExitThenTrueForGood) {
  FakeShell shell;
  EXPECT_EQ(call_command(shell, "is_start").body, "false");
  EXPECT_EQ(call_command(shell, "html_status", R"({"name":"start_exit"})").body, "null");
  EXPECT_EQ(shell.calls(), (std::vector<std::string>{"close start"}));
  // The fake forgets a closed window, so the second start_exit below runs without one and must
  // still succeed.
  EXPECT_FALSE(shell.has_window("start"));
  EXPECT_EQ(call_command(shell, "is_start").body, "true");
  // Also when "start" is already gone.
  EXPECT_EQ(call_command(shell, "html_status", R"({"name":"start_exit"})").body, "null");
  EXPECT_EQ(call_command(shell, "is_start").body, "true");
}

// The reply wraps the configured version: "V" + "1.0.2" + ".0". A missing version counts as empty
// here, which gives "V.0" and not the 1.0.0 that setup_version logs.
TEST(VersionData, VPlusVersionPlusDotZero) {
  FakeShell shell;
  configure(kTitle, "1.0.2");
  EXPECT_EQ(call_command(shell, "version_data").body, R"({"version":"V1.0.2.0"})");
  configure(kTitle, std::nullopt);
  EXPECT_EQ(call_command(shell, "version_data").body, R"({"version":"V.0"})");
}

TEST(IsWindows7, FalseOnThisSystem) {
  FakeShell shell;
  EXPECT_EQ(call_command(shell, "is_windows_7").body, "false");
}

// Only http and https are opened, with the scheme compared without regard to case. Anything else,
// including a bare path or an empty string, is dropped silently: the reply is "null" either way,
// so the number of shell calls is what tells the cases apart.
TEST(OpenUrl, OpensOnlyWebAddresses) {
  struct Case {
    const char* url;
    bool opened;
  } cases[] = {
      {"https://example.com/a?b=1", true}, {"http://127.0.0.1:18743/", true},
      {"HTTPS://example.com/", true},      {"", false},
      {"file:///bin/sh", false},           {"/usr/bin/xterm", false},
      {"javascript:alert(1)", false},      {"mailto:someone@example.com", false},
  };
  for (const auto& c : cases) {
    FakeShell shell;
    // Built through the JSON library, so the address is quoted and escaped properly whatever it
    // contains.
    auto reply = call_command(shell, "open_url", nlohmann::json{{"url", c.url}}.dump());
    EXPECT_EQ(reply.body, "null") << c.url;
    EXPECT_EQ(shell.calls().size(), c.opened ? 1u : 0u) << c.url;
  }
}

TEST(OpenInstalledApp, StartsNothingWithoutAMatch) {
  FakeShell shell;
  auto reply = call_command(shell, "open_installed_app", R"({"appName":"Nothing"})");
  EXPECT_EQ(reply.body, "null");
  EXPECT_TRUE(shell.calls().empty());
}

TEST(OpenInstalledApp, OpensTheListedExecutableThroughItsDriveFolder) {
  // Must exist before the commands run, since they find the program entry and the drive folder it
  // sets up.
  test::TempMachine machine;
  const std::string key = "HKCU\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Player";
  machine.reg({"set", key, "DisplayName", "REG_SZ", "Player"});
  machine.reg({"set", key, "DisplayIcon", "REG_SZ", "\"C:\\Program Files\\Player\\player.exe\",0"});
  FakeShell shell;
  EXPECT_EQ(call_command(shell, "open_installed_app", R"({"appName":"player"})").body, "null");
  EXPECT_TRUE(shell.calls().empty());  // names match case-sensitively
  EXPECT_EQ(call_command(shell, "open_installed_app", R"({"appName":"Player"})").body, "null");
  EXPECT_EQ(
      shell.calls(),
      (std::vector<std::string>{"open " + (machine.root() / "drives/C/Program Files/Player/player.exe").string()}));
}

// Of two entries with the same name, the earlier one wins. Editor matches by name but has no
// executable path, so the result is nothing and not an empty string. "player" misses because case
// counts.
TEST(FirstExecutable, TakesTheFirstExactMatch) {
  std::vector<ProgramInfo> programs(4);
  programs[0].display_name = "Editor";
  programs[1].display_name = "Player";
  programs[1].exe_path = "C:\\Player\\first.exe";
  programs[2].display_name = "Player";
  programs[2].exe_path = "C:\\Player\\second.exe";
  programs[3].display_name = "Viewer";
  struct Case {
    const char* name;
    std::optional<std::string> expected;
  } cases[] = {
      {"Player", "C:\\Player\\first.exe"},
      {"player", std::nullopt},
      {"Editor", std::nullopt},  // empty executable path
      {"Missing", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(first_executable(programs, c.name), c.expected) << c.name;
}

}  // namespace
}  // namespace vemora

/*
 * Runs the start-up steps one by one and checks what each leaves behind: shell calls and window
 * positions in a FakeShell, the stored version, or the line written to standard output.
 * configured() gives a complete context, from which single cases take the product name or version
 * away.
 */
#include <gtest/gtest.h>

#include "fakes/fake_shell.h"
#include "bridge/app_version.h"
#include "lib/setup.h"

namespace vemora {
namespace {

using test::FakeShell;

const std::string kTitle = "澄澜应用商店";

platform::AppContext configured() {
  platform::AppContext context;
  context.product_name = kTitle;
  context.version = "1.0.2";
  context.identifier = "VemoraStore";
  context.config_file_name = "config/app_config.cpp";
  return context;
}

// The whole call list is compared, so a second hide or any other call would fail the test.
TEST(SetupWindows, HidesSettingOnceOffWindows7) {
  FakeShell shell;
  setup_windows(shell);
  EXPECT_EQ(shell.calls(), (std::vector<std::string>{"hide setting"}));
}

// Main is placed where start stands, after both titles are set. The setup also leaves a listener
// on start, so main follows when the user moves it later.
TEST(SetupTitles, TitlesPlacesAndFollows) {
  FakeShell shell;
  shell.add_window("start", {{250, 120}, {1086, 686}, "", true, false, 0x1002, {}});
  setup_titles_and_position(shell, configured());
  EXPECT_EQ(shell.calls(),
            (std::vector<std::string>{"title start " + kTitle, "title main " + kTitle, "move main 250,120"}));
  shell.clear_calls();
  // The move of start itself is not recorded; the one line expected next comes from the listener.
  shell.user_moves("start", {400, 300});
  EXPECT_EQ(shell.calls(), (std::vector<std::string>{"move main 400,300"}));
  EXPECT_EQ(shell.window("main").position, (platform::Position{400, 300}));
}

// A failed read of start's position counts as 0,0 and does not stop main from being moved.
TEST(SetupTitles, UnreadableStartPlacesMainAtOrigin) {
  FakeShell shell;
  shell.unreadable = {"start"};
  setup_titles_and_position(shell, configured());
  EXPECT_EQ(shell.window("main").position, (platform::Position{0, 0}));
}

// Without start, main is left alone entirely, title included, though it exists.
TEST(SetupTitles, WithoutStartMainKeepsTitleAndPlace) {
  FakeShell shell;
  shell.remove_window("start");
  setup_titles_and_position(shell, configured());
  EXPECT_TRUE(shell.calls().empty());
}

// A missing name still sets a title, an empty one, hence the recorded lines that end in a space.
TEST(SetupTitles, WithoutProductNameTitlesAreEmpty) {
  FakeShell shell;
  auto context = configured();
  context.product_name.reset();
  setup_titles_and_position(shell, context);
  EXPECT_EQ(shell.calls().at(0), "title start ");
  EXPECT_EQ(shell.calls().at(1), "title main ");
}

// The application version is written once per process: this case passes only
// as the first to write it (CTest runs each case in a process of its own).
TEST(SetupVersion, StoresTheConfiguredVersionOnce) {
  setup_version(configured());
  EXPECT_EQ(get_app_version(), "1.0.2");
}

// Only the first character and the end of the line are checked, as the bracketed part between them
// is not fixed here. The second case shows that a missing version is logged as 1.0.0, even though
// setup_version has already run once in this process.
TEST(SetupVersion, LogsTheConfiguredVersionOr100) {
  struct Case {
    std::optional<std::string> version;
    std::string line_end;
  } cases[] = {
      {"1.0.2", "] [SETUP] Reading version from config/app_config.cpp: 1.0.2\n"},
      {std::nullopt, "] [SETUP] Reading version from config/app_config.cpp: 1.0.0\n"},
  };
  for (const auto& c : cases) {
    auto context = configured();
    context.version = c.version;
    testing::internal::CaptureStdout();
    setup_version(context);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(out.ends_with(c.line_end)) << out;
    EXPECT_EQ(out.front(), '[') << out;
  }
}

TEST(SecondInstance, RestoresAndFocusesMain) {
  FakeShell shell;
  (void)shell.minimize("main");
  // Drops the minimize recorded by the preparation, so that only the calls of on_second_instance
  // are compared.
  shell.clear_calls();
  on_second_instance(shell, {"--x"}, "/tmp");
  EXPECT_EQ(shell.calls(), (std::vector<std::string>{"unminimize main", "focus main"}));
  EXPECT_FALSE(shell.window("main").minimized);

  FakeShell without_main;
  without_main.remove_window("main");
  on_second_instance(without_main, {}, "");
  EXPECT_TRUE(without_main.calls().empty());
}

}  // namespace
}  // namespace vemora

// The walk's decisions on made-up snapshots: which entries are the run's,
// whatever the ids and the order.
#include "platform/child_walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace vemora::platform {
namespace {

struct Machine {
  std::map<std::uint32_t, std::uint64_t> created;  // what opening a process tells
  std::vector<std::uint32_t> opened;
  std::function<std::optional<std::uint64_t>(std::uint32_t)> opener() {
    return [this](std::uint32_t pid) -> std::optional<std::uint64_t> {
      opened.push_back(pid);
      auto it = created.find(pid);
      if (it == created.end()) return std::nullopt;
      return it->second;
    };
  }
};

TEST(ChildWalk, FindsDescendantsInAnyOrderAndLeavesStrangersAlone) {
  Machine machine;
  machine.created = {{20, 110}, {30, 120}, {40, 90}, {50, 130}};
  ChildWalk walk(10, 100);
  // 30 (grandchild) comes before its parent 20; 40 has our id as parent
  // but predates us; 50 belongs to someone else.
  const auto found =
      walk.take({{30, 20, "b.exe"}, {20, 10, "a.exe"}, {40, 10, "old.exe"}, {50, 7, "x.exe"}}, machine.opener());
  EXPECT_EQ(found, (std::vector<FoundChild>{{20, 10, 110}, {30, 20, 120}}));
  // Strangers are never opened.
  EXPECT_EQ(std::count(machine.opened.begin(), machine.opened.end(), 50u), 0);
  // Seen once, never again.
  EXPECT_TRUE(walk.take({{20, 10, "a.exe"}, {30, 20, "b.exe"}}, machine.opener()).empty());
}

// The parent ended and its id went to a new process: children of that new
// process are not the run's, and neither is the new process.
TEST(ChildWalk, AReusedIdMakesNoStrangerAChild) {
  Machine machine;
  machine.created = {{20, 110}};
  ChildWalk walk(10, 100);
  ASSERT_EQ(walk.take({{20, 10, "a.exe"}}, machine.opener()).size(), 1u);
  walk.ended(20, 150);
  walk.ended(10, 160);
  machine.created[20] = 200;  // a stranger under the old id
  machine.created[21] = 210;  // and its child
  machine.created[22] = 140;  // made by the first 20 before it ended
  const auto found = walk.take({{20, 5, "s.exe"}, {21, 20, "t.exe"}, {22, 20, "late.exe"}}, machine.opener());
  EXPECT_EQ(found, (std::vector<FoundChild>{{22, 20, 140}}));
  EXPECT_FALSE(walk.all_ended());
  walk.ended(22, 300);
  EXPECT_TRUE(walk.all_ended());
}

TEST(ChildWalk, TheConsoleHostAndUnopenableEntriesAreSkipped) {
  Machine machine;
  machine.created = {{20, 110}, {30, 120}};
  ChildWalk walk(10, 100);
  const auto found = walk.take(
      {{20, 10, "conhost.exe"}, {30, 10, "ConHost.EXE"}, {40, 10, "gone.exe"}, {10, 10, "self.exe"}}, machine.opener());
  EXPECT_TRUE(found.empty());
  EXPECT_EQ(machine.opened, (std::vector<std::uint32_t>{40}));
  EXPECT_TRUE(ChildWalk::is_console_host("CONHOST.exe"));
  EXPECT_FALSE(ChildWalk::is_console_host("conhost.exe.bak"));
}

// Under Wine the console host shows first with no name: neither taken nor
// dropped, and the run stays open until a snapshot names it.
TEST(ChildWalk, AnEntryWithNoNameYetIsDecidedByALaterSnapshot) {
  Machine machine;
  machine.created = {{20, 110}, {30, 120}};
  ChildWalk walk(10, 100);
  EXPECT_TRUE(walk.take({{20, 10, ""}, {30, 20, ""}, {40, 7, ""}}, machine.opener()).empty());
  EXPECT_TRUE(walk.undecided());
  walk.ended(10, 130);
  EXPECT_TRUE(walk.take({{20, 10, "conhost.exe"}}, machine.opener()).empty());
  EXPECT_FALSE(walk.undecided());

  ChildWalk other(10, 100);
  EXPECT_TRUE(other.take({{20, 10, ""}}, machine.opener()).empty());
  other.ended(10, 130);
  EXPECT_EQ(other.take({{20, 10, "setup.exe"}}, machine.opener()), (std::vector<FoundChild>{{20, 10, 110}}));
  EXPECT_FALSE(other.undecided());
  EXPECT_FALSE(other.all_ended());
}

}  // namespace
}  // namespace vemora::platform

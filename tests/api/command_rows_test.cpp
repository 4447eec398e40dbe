#include <gtest/gtest.h>

#include <algorithm>

#include "fakes/call.h"
#include "fakes/fake_shell.h"
#include "lib/command_table.h"

namespace vemora {
namespace {

const char* kCatalogueCommands[] = {"app_data",        "app_data_get_cache", "category_data", "game_category_data",
                                    "category_app_data", "search_data",      "search_suggest_data", "guest_data",
                                    "more_data",       "component_data"};

TEST(CatalogueCommandRows, EveryCatalogueCommandHasItsBody) {
  const auto missing = commands_not_built();
  for (const char* name : kCatalogueCommands) {
    const CommandSpec* spec = find_command(name);
    ASSERT_NE(spec, nullptr) << name;
    EXPECT_NE(spec->body, nullptr) << name;
    EXPECT_EQ(spec->runs, Runs::network_task) << name;
    EXPECT_EQ(std::count(missing.begin(), missing.end(), std::string_view(name)), 0) << name;
  }
}

TEST(CatalogueCommandRows, ArgumentsAreCheckedBeforeAnyRequest) {
  testing::FakeShell shell;
  struct Case {
    const char* name;
    const char* args;
    const char* key;
  } cases[] = {
      {"search_data", R"({"keyword":5,"size":10,"page":1})", "keyword"},
      {"search_data", R"({"keyword":"x","size":10.0,"page":1})", "size"},
      {"app_data", R"({})", "appId"},
      {"component_data", R"({"componentCode":"c","size":-1,"page":1})", "size"},
      {"guest_data", R"({"cateId":1,"size":12,"page":1})", "exclude"},
  };
  for (const auto& c : cases) {
    auto reply = testing::call_command(shell, c.name, c.args);
    EXPECT_FALSE(reply.ok) << c.name;
    EXPECT_EQ(reply.body.rfind("invalid args `" + std::string(c.key) + "` for command `" + c.name + "`", 0), 0u)
        << reply.body;
  }
}

}  // namespace
}  // namespace vemora

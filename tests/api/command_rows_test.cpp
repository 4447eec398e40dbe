/*
 * Checks the catalogue rows of the command table: each has a body and runs as a network task, and
 * bad arguments are refused by name. The last test fills the network workers with hanging requests
 * and shows that start-up and window commands still answer.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "fakes/call.h"
#include "fakes/fake_shell.h"
#include "api/list_commands.h"
#include "api/loopback_server.h"
#include "lib/command_table.h"
#include "support/runtime.h"

namespace vemora {
namespace {

const char* kCatalogueCommands[] = {
    "app_data",    "app_data_get_cache",  "category_data", "game_category_data", "category_app_data",
    "search_data", "search_suggest_data", "guest_data",    "more_data",          "component_data"};

TEST(CatalogueCommandRows, EveryCatalogueCommandHasItsBody) {
  for (const char* name : kCatalogueCommands) {
    const CommandSpec* spec = find_command(name);
    ASSERT_NE(spec, nullptr) << name;
    EXPECT_NE(spec->body, nullptr) << name;
    EXPECT_EQ(spec->runs, Runs::network_task) << name;
  }
}

TEST(CatalogueCommandRows, ArgumentsAreCheckedBeforeAnyRequest) {
  test::FakeShell shell;
  // Covers a wrong type, a fraction where an integer is due (10.0 is refused although its value is
  // whole), a negative size and missing keys. Each message must name the offending key.
  struct Case {
    const char* name;
    const char* args;
    const char* key;
  } cases[] = {
      {.name = "search_data", .args = R"({"keyword":5,"size":10,"page":1})", .key = "keyword"},
      {.name = "search_data", .args = R"({"keyword":"x","size":10.0,"page":1})", .key = "size"},
      {.name = "app_data", .args = R"({})", .key = "appId"},
      {.name = "component_data", .args = R"({"componentCode":"c","size":-1,"page":1})", .key = "size"},
      {.name = "guest_data", .args = R"({"cateId":1,"size":12,"page":1})", .key = "exclude"},
  };
  for (const auto& c : cases) {
    auto reply = test::call_command(shell, c.name, c.args);
    EXPECT_FALSE(reply.ok) << c.name;
    EXPECT_EQ(reply.body.rfind("invalid args `" + std::string(c.key) + "` for command `" + c.name + "`", 0), 0u)
        << reply.body;
  }
}

// The catalogue commands run on the network pool (above); with every one of
// its workers waiting on a server that answers nobody yet, the start-up and
// window commands still answer. The server lets go only after they have.
TEST(CatalogueCommandRows, StartCommandsAnswerWhileSixtyFourCatalogueRequestsHang) {
  // Declared before the server because its handler refers to them, and locals are destroyed in
  // reverse order.
  std::mutex mutex;
  std::condition_variable arrived;
  unsigned waiting = 0;
  std::promise<void> release;
  // Shared, because many handler calls wait on the same release.
  std::shared_future<void> released = release.get_future().share();
  test::LoopbackServer server([&](const test::SeenRequest&) {
    {
      std::lock_guard lock(mutex);
      ++waiting;
    }
    arrived.notify_all();
    released.wait();
    return test::RawReply::http(200, R"({"code":0,"message":"","data":[]})");
  });
  // The tasks hold a reference to this counter, so the loop at the end keeps the test's locals
  // alive until every task has counted itself.
  std::atomic<unsigned> finished{0};
  for (unsigned i = 0; i < kNetworkWorkers; ++i) {
    spawn_network([&, base = server.base()] {
      (void)catalogue::category_data(base);
      ++finished;
    });
  }
  bool all_waiting = false;
  {
    std::unique_lock lock(mutex);
    // Bounded, so that a pool which never fills fails the test instead of hanging it. The result
    // is only noted here, since the handlers must be released first.
    all_waiting = arrived.wait_for(lock, std::chrono::seconds(30), [&] { return waiting == kNetworkWorkers; });
  }
  test::FakeShell shell;
  const auto started = test::call_command(shell, "is_start");
  const auto status = test::call_command(shell, "html_status", R"({"name":"start_init"})");
  const auto shown = test::call_command(shell, "setting_show");
  // The replies are already taken, so none of them can have depended on a freed worker. Without
  // this call the handlers would never return and the last loop would not end.
  release.set_value();
  EXPECT_TRUE(all_waiting);
  EXPECT_EQ(started.body, "false");
  EXPECT_EQ(status.body, "null");
  EXPECT_EQ(shown.body, "null");
  while (finished < kNetworkWorkers) std::this_thread::yield();
}

}  // namespace
}  // namespace vemora

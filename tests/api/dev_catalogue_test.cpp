// The catalogue client against the development catalogue server: its seeded
// catalogue, its refresh triggers (touch, bump) and its fault modes. The
// server runs on a free port for each test and is stopped by its pid.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "api/app_cache.h"
#include "api/cache_fixture.h"
#include "api/catalogue_client.h"
#include "api/component_cache.h"
#include "api/image_cache.h"
#include "api/list_commands.h"
#include "api/version_check.h"
#include "utils/download/dev_server.h"

namespace vemora {
namespace {

class DevCatalogue : public test::CacheTest {
 protected:
  // The server stops after the cache's background work has settled.
  ~DevCatalogue() override { settle(); }

  // Sends one control request to the development server. A failed ASSERT ends this helper and
  // marks the test failed, but the test itself runs on.
  void dev(const std::string& path, const std::string& json) {
    auto answer = http_post_json(base + path, json);
    ASSERT_TRUE(answer) << answer.error();
    ASSERT_EQ(answer->status, 200) << path << " " << answer->body;
  }

  std::string outcome(const CommandOutcome& r) { return r ? r.value() : "ERR " + r.error(); }

  test::DevServer server;
  // Members are initialised in declaration order, so server must stay above base, which copies its
  // address.
  std::string base = server.base;
};

TEST_F(DevCatalogue, ListsAnswerFromTheSeededCatalogue) {
  // Each list answers its first seeded entry.
  const struct {
    const char* call;
    // Filled while the table is built, so the requests have all run before the first one is
    // checked.
    CommandOutcome answer;
    // Paged lists wrap their entries in a data member, the others answer a bare array; the pointer
    // carries that difference.
    const char* pointer;
    const char* first;
  } lists[] = {
      {"category_data", catalogue::category_data(base), "/0/cate_name", "聊天社交"},
      {"game_category_data", catalogue::game_category_data(base), "/0/cate_name", "休闲益智"},
      {"category_app_data", catalogue::category_app_data(base, 0, 24, 1), "/0/app_name", "飞鸽聊聊"},
      {"more_data", catalogue::more_data(base, 12, 1), "/data/0/app_name", "极限漂移"},
      {"guest_data", catalogue::guest_data(base, 1, 12, 1, 0), "/data/0/app_name", "飞鸽聊聊"},
      {"search_suggest_data", catalogue::search_suggest_data(base, "a", 5, 1), "/0/app_name", "灵犀AI助手"},
  };
  for (const auto& list : lists) {
    ASSERT_TRUE(list.answer) << list.call << ": " << list.answer.error();
    // Parsing without exceptions gives a discarded value on bad text. It contains no pointer, so
    // the assertion below fails and prints the answer.
    const auto value = nlohmann::json::parse(*list.answer, nullptr, false);
    const nlohmann::json::json_pointer pointer(list.pointer);
    ASSERT_TRUE(value.contains(pointer)) << list.call << ": " << *list.answer;
    EXPECT_EQ(value.at(pointer), list.first) << list.call;
  }
  // A page past the end of the list is an error for the caller, not an empty list.
  EXPECT_EQ(outcome(catalogue::more_data(base, 12, 1000)), "ERR 没有数据");
  // Sent unescaped, this would be read as a search for "a" with another size. As one literal term
  // it matches nothing.
  EXPECT_EQ(outcome(catalogue::search_data(base, "a&size=1#x", 10, 1)), "ERR 没有数据");
  auto detail = fetch_app_detail(base, 1001);
  ASSERT_TRUE(detail) << detail.error();
  EXPECT_EQ(detail->app_id, 1001);
}

// The body is decoded whatever the HTTP status, so the HTML pages end in a JSON parser error.
// Decoding also comes before the envelope's code is judged: with null data the type error wins
// over the message.
TEST_F(DevCatalogue, FaultModesBecomeTheirErrorTexts) {
  struct Case {
    std::string fault;  // the fault's JSON members besides the path
    std::string error_start;
  } cases[] = {
      {R"("mode":"malformed_json")", "EOF while parsing"},
      {R"("mode":"missing_field","field":"message")", "missing field `message` at line 1 column "},
      {R"("mode":"code_not_0","code":7,"message":"维护中")", "维护中"},
      {R"("mode":"code_not_0","null_data":true)", "invalid type: null, expected a sequence at line 1 column "},
      {R"("mode":"html_404")", "expected value at line "},
      {R"("mode":"html_502")", "expected value at line "},
      {R"("mode":"drop_mid_body")", "error decoding response body"},
  };
  for (const auto& c : cases) {
    dev("/__dev/fault", R"({"path":"/api/v1/categories","count":1,)" + c.fault + "}");
    auto answer = catalogue::category_data(base);
    ASSERT_FALSE(answer) << c.fault;
    // Compares the beginning of the text, because the positions that follow depend on the length
    // of the seeded body.
    EXPECT_EQ(answer.error().rfind(c.error_start, 0), 0u) << c.fault << ": " << answer.error();
  }
  // A body that arrives in small delayed pieces is still a good answer.
  dev("/__dev/fault", R"({"path":"/api/v1/categories","count":1,"mode":"slow_body","chunk":512,"interval_ms":5})");
  EXPECT_TRUE(catalogue::category_data(base));
}

TEST_F(DevCatalogue, TouchedApplicationReachesThePageAsAnEvent) {
  // The first call stores the record. Its calls are settled and cleared so that the event counted
  // below can come from the touch alone.
  ASSERT_TRUE(catalogue::app_data(base, shell, 1001));
  settle();
  shell.clear_calls();
  dev("/__dev/touch", R"({"app_id":1001,"set":{"app_name":"改了名的应用"}})");
  auto cached = catalogue::app_data(base, shell, 1001);
  ASSERT_TRUE(cached);
  EXPECT_EQ(cached->find("改了名的应用"), std::string::npos);  // the stored record answers first
  settle();
  const auto events = emits();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].rfind("emit app_data_update {\"app_id\":1001,", 0), 0u);
  EXPECT_NE(events[0].find("改了名的应用"), std::string::npos);
  // The refresh must reach the store as well as the page, or the next call would answer the old
  // name again.
  EXPECT_NE(rows<AppRow>().at(0).data.find("改了名的应用"), std::string::npos);
}

TEST_F(DevCatalogue, BumpedComponentIsRefetched) {
  const std::string code = "HomeHotRecommendBanner";
  ASSERT_TRUE(catalogue::component_data(base, shell, code, 3, 1));
  // The second call finds the row and an unchanged version, so no event may follow. Only after the
  // bump does the third call lead to one.
  ASSERT_TRUE(catalogue::component_data(base, shell, code, 3, 1));
  settle();
  EXPECT_TRUE(emits().empty());
  dev("/__dev/bump", R"({"component_code":"HomeHotRecommendBanner"})");
  ASSERT_TRUE(catalogue::component_data(base, shell, code, 3, 1));
  settle();
  const auto events = emits();
  ASSERT_EQ(events.size(), 1u);
  // The id in the event name covers size 3 and page 1, so it addresses this page of the component.
  EXPECT_EQ(events[0].rfind("emit component_data_update_" + component_cache_id(code, 3, 1) + " {", 0), 0u);
}

TEST_F(DevCatalogue, VersionCheckAndImages) {
  auto detail = fetch_app_detail(base, 1001);
  ASSERT_TRUE(detail);
  // The first name is taken from the fetched detail, so the entry matches whatever the seeded
  // catalogue calls application 1001.
  auto check = post_version_check(base, {{"k1", detail->app_name, "0.0.1", ""}, {"k2", "没有这个程序", "1", ""}});
  ASSERT_TRUE(check) << check.error();
  EXPECT_EQ(check->code, 0);
  ASSERT_EQ(check->data.count("k1"), 1u);
  EXPECT_EQ(check->data.at("k1").app_id, 1001);

  // The callback writes into this local, and the checks read it straight after the call, so the
  // answer has to arrive before serve_cached_image returns.
  platform::SchemeResponse image;
  serve_cached_image(
      platform::SchemeRequest{"app://localhost/" + detail->icon, "/" + detail->icon},
      [&](platform::SchemeResponse r) { image = std::move(r); }, home.root() / "cache");
  EXPECT_EQ(image.status, 200);
  ASSERT_GT(image.body.size(), 8u);
  // A PNG file starts with a non-text byte followed by these three letters; the size check above
  // keeps the range inside the body.
  EXPECT_EQ(std::string(image.body.begin() + 1, image.body.begin() + 4), "PNG");
}

}  // namespace
}  // namespace vemora

#include <gtest/gtest.h>

#include <functional>

#include "api/fake_catalogue.h"
#include "api/list_commands.h"

namespace vemora {
namespace {

using test::app_record;
using test::envelope;
using test::FakeCatalogue;

std::string outcome(const CommandOutcome& r) { return r ? r.value() : "ERR " + r.error(); }

const std::string kPage = R"({"data":[{"b":1,"a":2}],"total":1})";

TEST(ListCommands, RequestPaths) {
  struct Case {
    std::string name;
    std::function<CommandOutcome(std::string_view)> call;
    std::string target;
  } cases[] = {
      {"categories", [](auto b) { return catalogue::category_data(b); }, "/api/v1/categories"},
      {"game categories", [](auto b) { return catalogue::game_category_data(b); }, "/api/v1/categories/type/game"},
      {"category apps", [](auto b) { return catalogue::category_app_data(b, 7, 24, 2); },
       "/api/v1/categories/apps/7?size=24&page=2"},
      {"category apps negative", [](auto b) { return catalogue::category_app_data(b, -1, 0, -2); },
       "/api/v1/categories/apps/-1?size=0&page=-2"},
      {"guest", [](auto b) { return catalogue::guest_data(b, 3, 12, 1, 9); },
       "/api/v1/apps/recommendations/like?cate_id=3&page=1&size=12&exclude=9"},
      {"more", [](auto b) { return catalogue::more_data(b, 12, -1); },
       "/api/v1/apps/recommendations/more?page=-1&size=12"},
      {"search plain", [](auto b) { return catalogue::search_data(b, "qq", 10, 1); },
       "/api/v1/search/apps?q=qq&page=1&size=10"},
      {"search space", [](auto b) { return catalogue::search_data(b, "a b", 10, 1); },
       "/api/v1/search/apps?q=a%20b&page=1&size=10"},
      {"search ampersand", [](auto b) { return catalogue::search_data(b, "a&size=1", 10, 1); },
       "/api/v1/search/apps?q=a%26size%3D1&page=1&size=10"},
      {"search hash", [](auto b) { return catalogue::search_data(b, "c#", 10, 2); },
       "/api/v1/search/apps?q=c%23&page=2&size=10"},
      {"search plus and percent", [](auto b) { return catalogue::search_data(b, "c++ 100%", 10, 1); },
       "/api/v1/search/apps?q=c%2B%2B%20100%25&page=1&size=10"},
      {"search chinese", [](auto b) { return catalogue::search_data(b, "微信", 10, 1); },
       "/api/v1/search/apps?q=%E5%BE%AE%E4%BF%A1&page=1&size=10"},
      {"search empty", [](auto b) { return catalogue::search_data(b, "", 10, 1); },
       "/api/v1/search/apps?q=&page=1&size=10"},
      {"search tab and quote", [](auto b) { return catalogue::search_data(b, "a\t\"'", 10, 1); },
       "/api/v1/search/apps?q=a%09%22%27&page=1&size=10"},
      {"suggest", [](auto b) { return catalogue::search_suggest_data(b, "w x#&", 5, 1); },
       "/api/v1/search/suggestions?q=w%20x%23%26&page=1&size=5"},
  };
  for (const auto& c : cases) {
    FakeCatalogue server;
    (void)c.call(server.base());
    EXPECT_EQ(server.targets(), std::vector<std::string>{c.target}) << c.name;
  }
}

TEST(ListCommands, AnswersAndTheEmptyListRule) {
  struct Case {
    std::string name;
    std::string body;
    std::function<CommandOutcome(std::string_view)> call;
    std::string expected;
  } cases[] = {
      {"categories empty", envelope("[]"), [](auto b) { return catalogue::category_data(b); }, "[]"},
      {"games empty", envelope("[]"), [](auto b) { return catalogue::game_category_data(b); }, "[]"},
      {"category entry", envelope(R"([{"cate_id":1,"cate_name":"a","cate_type":0,"cate_version":0,"icon_url":"",)"
                                  R"("x":1}])"),
       [](auto b) { return catalogue::category_data(b); },
       R"([{"cate_id":1,"cate_name":"a","cate_type":0,"cate_version":0,"icon_url":"","children":null}])"},
      {"category apps empty", envelope(R"({"cate_data":[]})"),
       [](auto b) { return catalogue::category_app_data(b, 1, 24, 1); }, "[]"},
      {"category apps", envelope(R"({"cate_data":[{"z":1,"a":[]}],"other":0})"),
       [](auto b) { return catalogue::category_app_data(b, 1, 24, 1); }, R"([{"a":[],"z":1}])"},
      {"more page", envelope(kPage), [](auto b) { return catalogue::more_data(b, 12, 1); },
       R"({"data":[{"a":2,"b":1}],"total":1})"},
      {"more empty", envelope(R"({"data":[],"total":40})"), [](auto b) { return catalogue::more_data(b, 12, 9); },
       "ERR 没有数据"},
      {"guest empty", envelope(R"({"data":[],"total":1})"),
       [](auto b) { return catalogue::guest_data(b, 1, 12, 1, 2); }, "ERR 没有数据"},
      {"search empty", envelope(R"({"data":[],"total":3})"),
       [](auto b) { return catalogue::search_data(b, "x", 10, 1); }, "ERR 没有数据"},
      {"server failure", envelope(kPage, 1, "busy"), [](auto b) { return catalogue::more_data(b, 12, 1); },
       "ERR busy"},
      {"failure with empty message", envelope(kPage, -3, ""), [](auto b) { return catalogue::more_data(b, 12, 1); },
       "ERR "},
      {"failure with null data", envelope("null", 1, "busy"), [](auto b) { return catalogue::more_data(b, 12, 1); },
       "ERR invalid type: null, expected struct PageData at line 1 column 38"},
      {"category twice", envelope(R"([{"cate_id":1,"cate_id":2}])"),
       [](auto b) { return catalogue::category_data(b); }, "ERR duplicate field `cate_id` at line 1 column 53"},
      {"suggest empty", envelope("[]"), [](auto b) { return catalogue::search_suggest_data(b, "x", 5, 1); },
       "ERR 没有数据"},
      {"html page", "<html>502</html>", [](auto b) { return catalogue::category_data(b); },
       "ERR expected value at line 1 column 1"},
  };
  for (const auto& c : cases) {
    FakeCatalogue server;
    server.answer("/api/v1/categories", c.body);
    server.answer("/api/v1/categories/type/game", c.body);
    server.answer("/api/v1/categories/apps/*", c.body);
    server.answer("/api/v1/apps/recommendations/*", c.body);
    server.answer("/api/v1/search/*", c.body);
    EXPECT_EQ(outcome(c.call(server.base())), c.expected) << c.name;
  }
}

TEST(ListCommands, HttpErrorStatusWithAGoodEnvelopeIsASuccess) {
  FakeCatalogue server;
  server.answer("/api/v1/categories", envelope("[]"), 500);
  EXPECT_EQ(outcome(catalogue::category_data(server.base())), "[]");
}

TEST(ListCommands, UnreachableServer) {
  std::string base;
  {
    FakeCatalogue gone;
    base = gone.base();
  }
  EXPECT_EQ(outcome(catalogue::category_data(base)),
            "ERR error sending request for url (" + base + "/api/v1/categories)");
}

TEST(SearchSuggest, FetchesEachSuggestionInOrder) {
  FakeCatalogue server;
  server.answer("/api/v1/search/suggestions?q=x&page=1&size=5",
                envelope(R"([{"app_id":"+12"},{"app_id":"007"},["12"]])"));
  server.answer("/api/v1/apps/12", envelope(to_json(app_record(12))));
  server.answer("/api/v1/apps/7", envelope(to_json(app_record(7))));
  EXPECT_EQ(outcome(catalogue::search_suggest_data(server.base(), "x", 5, 1)),
            std::string("[").append(to_json(app_record(12))).append(",").append(to_json(app_record(7)))
                .append(",").append(to_json(app_record(12))).append("]"));
  EXPECT_EQ(server.targets(), (std::vector<std::string>{"/api/v1/search/suggestions?q=x&page=1&size=5",
                                                        "/api/v1/apps/12", "/api/v1/apps/7", "/api/v1/apps/12"}));
}

TEST(SearchSuggest, FirstFailureEndsTheCommand) {
  struct Case {
    std::string suggestions;
    std::string expected;
    long detail_requests;
  } cases[] = {
      {R"([{"app_id":" 12"}])", "ERR invalid digit found in string", 0},
      {R"([{"app_id":""}])", "ERR cannot parse integer from empty string", 0},
      {R"([{"app_id":"-"}])", "ERR invalid digit found in string", 0},
      {R"([{"app_id":12}])", "ERR invalid type: integer `12`, expected a string at line 1 column 43", 0},
      {R"([{"app_id":"1"},{"app_id":"2"},{"app_id":"3"},{"app_id":"4"},{"app_id":"5"}])", "ERR gone", 3},
  };
  for (const auto& c : cases) {
    FakeCatalogue server;
    server.answer("/api/v1/search/suggestions?q=x&page=1&size=5", envelope(c.suggestions));
    server.answer("/api/v1/apps/1", envelope(to_json(app_record(1))));
    server.answer("/api/v1/apps/2", envelope(to_json(app_record(2))));
    server.answer("/api/v1/apps/3", envelope(to_json(app_record(3)), 1, "gone"));
    server.answer("/api/v1/apps/4", envelope(to_json(app_record(4))));
    EXPECT_EQ(outcome(catalogue::search_suggest_data(server.base(), "x", 5, 1)), c.expected) << c.suggestions;
    EXPECT_EQ(static_cast<long>(server.targets().size()) - 1, c.detail_requests) << c.suggestions;
  }
}

TEST(SearchSuggest, IdTexts) {
  struct Case {
    std::string text;
    std::string expected;
  } cases[] = {
      {"12", "12"},
      {"+12", "12"},
      {"-5", "-5"},
      {"007", "7"},
      {"9223372036854775807", "9223372036854775807"},
      {"-9223372036854775808", "-9223372036854775808"},
      {"9223372036854775808", "ERR number too large to fit in target type"},
      {"-9223372036854775809", "ERR number too small to fit in target type"},
      {"", "ERR cannot parse integer from empty string"},
      {"+", "ERR invalid digit found in string"},
      {"1.0", "ERR invalid digit found in string"},
      {"12 ", "ERR invalid digit found in string"},
      {"+-1", "ERR invalid digit found in string"},
  };
  for (const auto& c : cases) {
    auto r = catalogue::parse_app_id_text(c.text);
    EXPECT_EQ(r ? std::to_string(*r) : "ERR " + r.error(), c.expected) << c.text;
  }
}

}  // namespace
}  // namespace vemora

/*
 * Runs the catalogue's list commands against a fake HTTP server and checks both ends of a call:
 * the request target that reaches the server and the text that comes back. A test that needs a
 * server starts a fresh FakeCatalogue, registers answers where the answer matters, and hands
 * base() to the command. Results go through outcome(), so successes and errors compare as plain
 * strings. The suggestion command has tests of its own because it sends one request for the list
 * and then one for each app id in it.
 */
#include <gtest/gtest.h>

#include <functional>

#include "api/fake_catalogue.h"
#include "api/list_commands.h"

namespace vemora {
namespace {

using test::app_record;
using test::envelope;
using test::FakeCatalogue;

// Puts success and failure into one string so a table needs a single expected column. A failure
// with an empty message becomes "ERR " with the trailing space, which still differs from an empty
// success.
std::string outcome(const CommandOutcome& r) { return r ? r.value() : "ERR " + r.error(); }

// The keys stand in the order b, a on purpose: commands write generic objects back with sorted
// keys, so a correct answer reads a before b and cannot be a plain copy of the input.
const std::string kPage = R"({"data":[{"b":1,"a":2}],"total":1})";

// Covers argument order and query encoding. Commands take size before page, while most targets put
// page first, so the two numbers differ in the cases to expose a swap: (7, 24, 2) must give
// size=24&page=2. Search text is percent-encoded byte by byte in UTF-8: a space becomes %20 and
// not +, a real + becomes %2B, and "a&size=1" becomes a%26size%3D1, so it cannot add a second size
// parameter. Negative numbers and empty text are sent as they are.
TEST(ListCommands, RequestPaths) {
  struct Case {
    std::string name;
    std::function<CommandOutcome(std::string_view)> call;
    // Path and query exactly as sent, still encoded.
    std::string target;
  } cases[] = {
      {.name = "categories",
       .call = [](auto b) { return catalogue::category_data(b); },
       .target = "/api/v1/categories"},
      {.name = "game categories",
       .call = [](auto b) { return catalogue::game_category_data(b); },
       .target = "/api/v1/categories/type/game"},
      {.name = "category apps",
       .call = [](auto b) { return catalogue::category_app_data(b, 7, 24, 2); },
       .target = "/api/v1/categories/apps/7?size=24&page=2"},
      {.name = "category apps negative",
       .call = [](auto b) { return catalogue::category_app_data(b, -1, 0, -2); },
       .target = "/api/v1/categories/apps/-1?size=0&page=-2"},
      {.name = "guest",
       .call = [](auto b) { return catalogue::guest_data(b, 3, 12, 1, 9); },
       .target = "/api/v1/apps/recommendations/like?cate_id=3&page=1&size=12&exclude=9"},
      {.name = "more",
       .call = [](auto b) { return catalogue::more_data(b, 12, -1); },
       .target = "/api/v1/apps/recommendations/more?page=-1&size=12"},
      {.name = "search plain",
       .call = [](auto b) { return catalogue::search_data(b, "qq", 10, 1); },
       .target = "/api/v1/search/apps?q=qq&page=1&size=10"},
      {.name = "search space",
       .call = [](auto b) { return catalogue::search_data(b, "a b", 10, 1); },
       .target = "/api/v1/search/apps?q=a%20b&page=1&size=10"},
      {.name = "search ampersand",
       .call = [](auto b) { return catalogue::search_data(b, "a&size=1", 10, 1); },
       .target = "/api/v1/search/apps?q=a%26size%3D1&page=1&size=10"},
      {.name = "search hash",
       .call = [](auto b) { return catalogue::search_data(b, "c#", 10, 2); },
       .target = "/api/v1/search/apps?q=c%23&page=2&size=10"},
      {.name = "search plus and percent",
       .call = [](auto b) { return catalogue::search_data(b, "c++ 100%", 10, 1); },
       .target = "/api/v1/search/apps?q=c%2B%2B%20100%25&page=1&size=10"},
      {.name = "search chinese",
       .call = [](auto b) { return catalogue::search_data(b, "微信", 10, 1); },
       .target = "/api/v1/search/apps?q=%E5%BE%AE%E4%BF%A1&page=1&size=10"},
      {.name = "search empty",
       .call = [](auto b) { return catalogue::search_data(b, "", 10, 1); },
       .target = "/api/v1/search/apps?q=&page=1&size=10"},
      {.name = "search tab and quote",
       .call = [](auto b) { return catalogue::search_data(b, "a\t\"'", 10, 1); },
       .target = "/api/v1/search/apps?q=a%09%22%27&page=1&size=10"},
      {.name = "suggest",
       .call = [](auto b) { return catalogue::search_suggest_data(b, "w x#&", 5, 1); },
       .target = "/api/v1/search/suggestions?q=w%20x%23%26&page=1&size=5"},
  };
  for (const auto& c : cases) {
    // A new server for each case keeps the recorded targets of earlier cases out of the
    // comparison.
    FakeCatalogue server;
    (void)c.call(server.base());
    // Comparing with a one-element list also checks the number of requests: a retry or an
    // additional lookup fails the case just as a wrong path does.
    EXPECT_EQ(server.targets(), std::vector<std::string>{c.target}) << c.name;
  }
}

// An empty list is a normal answer for the three category commands but an error for the
// recommendation, search and suggestion commands, whatever total says (40 in "more empty"). A code
// other than 0 turns the envelope's message into the error, even when the data is good. The data
// is read before the code is judged, so code 1 with null data reports the type error and not
// "busy".
TEST(ListCommands, AnswersAndTheEmptyListRule) {
  struct Case {
    std::string name;
    // The complete HTTP body. Most cases build it with envelope(); "html page" gives raw text to
    // show what a proxy's error page turns into.
    std::string body;
    std::function<CommandOutcome(std::string_view)> call;
    std::string expected;
  } cases[] = {
      {.name = "categories empty",
       .body = envelope("[]"),
       .call = [](auto b) { return catalogue::category_data(b); },
       .expected = "[]"},
      {.name = "games empty",
       .body = envelope("[]"),
       .call = [](auto b) { return catalogue::game_category_data(b); },
       .expected = "[]"},
      {.name = "category entry",
       .body = envelope(R"([{"cate_id":1,"cate_name":"a","cate_type":0,"cate_version":0,"icon_url":"",)"
                        R"("x":1}])"),
       .call = [](auto b) { return catalogue::category_data(b); },
       .expected = R"([{"cate_id":1,"cate_name":"a","cate_type":0,"cate_version":0,"icon_url":"","children":null}])"},
      {.name = "category apps empty",
       .body = envelope(R"({"cate_data":[]})"),
       .call = [](auto b) { return catalogue::category_app_data(b, 1, 24, 1); },
       .expected = "[]"},
      {.name = "category apps",
       .body = envelope(R"({"cate_data":[{"z":1,"a":[]}],"other":0})"),
       .call = [](auto b) { return catalogue::category_app_data(b, 1, 24, 1); },
       .expected = R"([{"a":[],"z":1}])"},
      {.name = "more page",
       .body = envelope(kPage),
       .call = [](auto b) { return catalogue::more_data(b, 12, 1); },
       .expected = R"({"data":[{"a":2,"b":1}],"total":1})"},
      {.name = "more empty",
       .body = envelope(R"({"data":[],"total":40})"),
       .call = [](auto b) { return catalogue::more_data(b, 12, 9); },
       .expected = "ERR 没有数据"},
      {.name = "guest empty",
       .body = envelope(R"({"data":[],"total":1})"),
       .call = [](auto b) { return catalogue::guest_data(b, 1, 12, 1, 2); },
       .expected = "ERR 没有数据"},
      {.name = "search empty",
       .body = envelope(R"({"data":[],"total":3})"),
       .call = [](auto b) { return catalogue::search_data(b, "x", 10, 1); },
       .expected = "ERR 没有数据"},
      {.name = "server failure",
       .body = envelope(kPage, 1, "busy"),
       .call = [](auto b) { return catalogue::more_data(b, 12, 1); },
       .expected = "ERR busy"},
      {.name = "failure with empty message",
       .body = envelope(kPage, -3, ""),
       .call = [](auto b) { return catalogue::more_data(b, 12, 1); },
       .expected = "ERR "},
      {.name = "failure with null data",
       .body = envelope("null", 1, "busy"),
       .call = [](auto b) { return catalogue::more_data(b, 12, 1); },
       .expected = "ERR invalid type: null, expected struct PageData at line 1 column 38"},
      {.name = "category twice",
       .body = envelope(R"([{"cate_id":1,"cate_id":2}])"),
       .call = [](auto b) { return catalogue::category_data(b); },
       .expected = "ERR duplicate field `cate_id` at line 1 column 53"},
      {.name = "suggest empty",
       .body = envelope("[]"),
       .call = [](auto b) { return catalogue::search_suggest_data(b, "x", 5, 1); },
       .expected = "ERR 没有数据"},
      {.name = "html page",
       .body = "<html>502</html>",
       .call = [](auto b) { return catalogue::category_data(b); },
       .expected = "ERR expected value at line 1 column 1"},
  };
  for (const auto& c : cases) {
    FakeCatalogue server;
    // The same body is registered under all the routes, so a case needs to name only its command.
    // Patterns ending in * cover the targets that carry an id or a query.
    server.answer("/api/v1/categories", c.body);
    server.answer("/api/v1/categories/type/game", c.body);
    server.answer("/api/v1/categories/apps/*", c.body);
    server.answer("/api/v1/apps/recommendations/*", c.body);
    server.answer("/api/v1/search/*", c.body);
    EXPECT_EQ(outcome(c.call(server.base())), c.expected) << c.name;
  }
}

// Only the envelope decides the outcome. The command must read the body of a 500 answer like that
// of a 200, and code 0 inside makes it a success.
TEST(ListCommands, HttpErrorStatusWithAGoodEnvelopeIsASuccess) {
  FakeCatalogue server;
  server.answer("/api/v1/categories", envelope("[]"), 500);
  EXPECT_EQ(outcome(catalogue::category_data(server.base())), "[]");
}

TEST(ListCommands, UnreachableServer) {
  std::string base;
  {
    // The server lives only for this block. Its address is copied out first, so the command below
    // connects to a port where nobody listens any more.
    FakeCatalogue gone;
    base = gone.base();
  }
  // The transport error names the full request URL, path included, and not just the base address.
  EXPECT_EQ(outcome(catalogue::category_data(base)),
            "ERR error sending request for url (" + base + "/api/v1/categories)");
}

// Ids arrive as text and are turned into numbers before they go into a path, so "+12" asks for
// /api/v1/apps/12 and "007" for /api/v1/apps/7. The third entry uses the array form of the record,
// which is read like the object form.
TEST(SearchSuggest, FetchesEachSuggestionInOrder) {
  FakeCatalogue server;
  server.answer("/api/v1/search/suggestions?q=x&page=1&size=5",
                envelope(R"([{"app_id":"+12"},{"app_id":"007"},["12"]])"));
  server.answer("/api/v1/apps/12", envelope(to_json(app_record(12))));
  server.answer("/api/v1/apps/7", envelope(to_json(app_record(7))));
  // The result is one JSON array of the detail records in suggestion order. App 12 is suggested
  // twice and therefore appears twice.
  EXPECT_EQ(outcome(catalogue::search_suggest_data(server.base(), "x", 5, 1)), std::string("[")
                                                                                   .append(to_json(app_record(12)))
                                                                                   .append(",")
                                                                                   .append(to_json(app_record(7)))
                                                                                   .append(",")
                                                                                   .append(to_json(app_record(12)))
                                                                                   .append("]"));
  // The list request comes first, then the details in suggestion order. The second request for app
  // 12 shows that repeated ids are neither merged nor cached.
  EXPECT_EQ(server.targets(), (std::vector<std::string>{"/api/v1/search/suggestions?q=x&page=1&size=5",
                                                        "/api/v1/apps/12", "/api/v1/apps/7", "/api/v1/apps/12"}));
}

// One bad suggestion fails the whole command; no partial list is returned. An id that cannot be
// parsed stops it before its detail request, and a number in place of the text already fails while
// the list is being read. In the last case app 3 answers with code 1, so apps 1, 2 and 3 are
// requested and 4 and 5 are not.
TEST(SearchSuggest, FirstFailureEndsTheCommand) {
  struct Case {
    std::string suggestions;
    std::string expected;
    // Requests for single apps only; the list request is not counted.
    long detail_requests;
  } cases[] = {
      {.suggestions = R"([{"app_id":" 12"}])", .expected = "ERR invalid digit found in string", .detail_requests = 0},
      {.suggestions = R"([{"app_id":""}])",
       .expected = "ERR cannot parse integer from empty string",
       .detail_requests = 0},
      {.suggestions = R"([{"app_id":"-"}])", .expected = "ERR invalid digit found in string", .detail_requests = 0},
      {.suggestions = R"([{"app_id":12}])",
       .expected = "ERR invalid type: integer `12`, expected a string at line 1 column 43",
       .detail_requests = 0},
      {.suggestions = R"([{"app_id":"1"},{"app_id":"2"},{"app_id":"3"},{"app_id":"4"},{"app_id":"5"}])",
       .expected = "ERR gone",
       .detail_requests = 3},
  };
  for (const auto& c : cases) {
    FakeCatalogue server;
    server.answer("/api/v1/search/suggestions?q=x&page=1&size=5", envelope(c.suggestions));
    server.answer("/api/v1/apps/1", envelope(to_json(app_record(1))));
    server.answer("/api/v1/apps/2", envelope(to_json(app_record(2))));
    // The record itself is valid. Only the code 1 makes this a failure, and its message must
    // become the command's error.
    server.answer("/api/v1/apps/3", envelope(to_json(app_record(3)), 1, "gone"));
    server.answer("/api/v1/apps/4", envelope(to_json(app_record(4))));
    EXPECT_EQ(outcome(catalogue::search_suggest_data(server.base(), "x", 5, 1)), c.expected) << c.suggestions;
    // One is taken off for the list request. The cast to a signed type comes first, so a run with
    // no request at all gives -1 instead of wrapping around to a huge number.
    EXPECT_EQ(static_cast<long>(server.targets().size()) - 1, c.detail_requests) << c.suggestions;
  }
}

// Ids are signed 64-bit decimals with an optional single sign. Both ends of the range are accepted
// and the next number beyond each has its own error. Spaces are not trimmed, so "12 " fails, and a
// lone sign counts as a bad digit while empty text has a separate message.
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
    // Printing the number again shows the normalised value: "007" must come back as 7.
    EXPECT_EQ(r ? std::to_string(*r) : "ERR " + r.error(), c.expected) << c.text;
  }
}

}  // namespace
}  // namespace vemora

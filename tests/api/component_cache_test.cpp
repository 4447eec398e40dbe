/*
 * Runs the cached component command against a scripted loopback catalogue and a temporary store,
 * then compares the reply, the stored rows, the request targets and the emitted events. A call
 * with no stored row fetches the page and stores its first component. A call that finds a row
 * answers it at once and asks for the latest version in the background, fetching the page again
 * when that version differs. Tests therefore call settle() before they judge what a refresh did.
 */
#include <gtest/gtest.h>

#include "api/cache_fixture.h"
#include "api/component_cache.h"
#include "fakes/fault_vfs.h"
#include "platform/md5.h"

namespace vemora {
namespace {

using test::envelope;

// The two paths below spell out this code with page 1 and size 6, the defaults of call(), and the
// fixture's id hashes the same three values. Change them together, or the scripted answers no
// longer match the requests.
const std::string kCode = "HomeSearchBarHot";
const std::string kPagePath = "/api/v1/apps/component/HomeSearchBarHot?page=1&size=6";
const std::string kLatestPath = "/api/v1/apps/components/version/latest?component_codes=HomeSearchBarHot";

// Pastes code and data in unescaped, so both must already be valid inside JSON. Empty data leaves
// the component_data member out, while "null" writes an explicit null; the tests need both forms.
std::string component(const std::string& code, std::int64_t version, const std::string& data) {
  return R"({"component_code":")" + code +
         R"(","component_name":"热门","component_subtitle":"sub",)"
         R"("component_type":"list","component_version":)" +
         std::to_string(version) + (data.empty() ? "" : R"(,"component_data":)" + data) + "}";
}

std::string page(const std::string& components) { return envelope(R"({"components":[)" + components + "]}"); }

// Items go in as written, so a case can give an object or a positional array such as
// ["HomeSearchBarHot",7]. A nonzero code adds the message "err" but keeps the items, which lets a
// test see whether they still count.
std::string latest(const std::string& items, int code = 0) {
  return envelope(R"({"components":[)" + items + "]}", code, code ? "err" : "");
}

class ComponentCache : public test::CacheTest {
 protected:
  // Folds reply and error into one string so a table needs one expected column; the prefix keeps
  // an error text from passing as a reply.
  std::string outcome(const CommandOutcome& r) { return r ? r.value() : "ERR " + r.error(); }
  // Size comes before page number here, as in the cache id, while the request path names the page
  // first.
  CommandOutcome call(const std::string& code = kCode, std::uint64_t size = 6, std::uint64_t page_number = 1) {
    return catalogue::component_data(server.base(), shell, code, size, page_number);
  }
  // Writes a row past the command, so a test can start from a hit without a page request. A failed
  // ASSERT leaves this helper but not the calling test.
  void store(const ComponentRow& row) {
    db::Connection connection = test::open_store();
    ASSERT_TRUE(db::upsert(connection, row));
  }
  const std::string id = md5_hex("HomeSearchBarHot_6_1");
};

TEST_F(ComponentCache, CacheIdIsTheMd5OfCodeSizeAndPage) {
  // The hashed text is spelled out because order and separator are part of the key: changing
  // either would make rows stored earlier unreachable.
  EXPECT_EQ(component_cache_id(kCode, 6, 1), md5_hex("HomeSearchBarHot_6_1"));
  EXPECT_NE(component_cache_id(kCode, 10, 1), component_cache_id(kCode, 6, 1));
}

TEST_F(ComponentCache, MissStoresTheFirstComponent) {
  // Three components arrive and the first is kept. Its entries have b before a, while the expected
  // reply and row have a before b, so the text is rewritten in one compact form rather than
  // copied.
  server.answer(kPagePath, page(component(kCode, 5, R"([{"b":2,"a":1}])") + "," + component("Other", 1, "[1]") + "," +
                                component("Third", 1, "[2]")));
  EXPECT_EQ(outcome(call()), R"({"id":")" + id +
                                 R"(","component_code":"HomeSearchBarHot","component_name":"热门",)"
                                 R"("component_subtitle":"sub","component_type":"list","component_version":5,)"
                                 R"("component_data":[{"a":1,"b":2}]})");
  settle();
  // A miss already has fresh data, so it must not ask for the latest version. Settling first lets
  // a stray background request show up here.
  EXPECT_EQ(server.targets(), std::vector<std::string>{kPagePath});
  const auto stored = rows<ComponentRow>();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0], (ComponentRow{id, kCode, "热门", "sub", "list", 5, R"([{"a":1,"b":2}])"}));
  // Another page size is another row.
  server.answer("/api/v1/apps/component/HomeSearchBarHot?page=1&size=10", page(component(kCode, 5, "[3]")));
  // Size 10 hashes to another id, so this call misses although the code is stored, and the row for
  // size 6 stays: two rows.
  EXPECT_TRUE(call(kCode, 10, 1));
  EXPECT_EQ(rows<ComponentRow>().size(), 2u);
}

TEST_F(ComponentCache, EmptyPagesAndFailuresStoreNothing) {
  // A component whose data is missing, null or an empty list counts as no data, just like an empty
  // page. For the repeated field, column 83 is the closing quote of the second component_name: 45
  // characters lead up to the component, 22 more go through the first member, and the second key
  // takes 16.
  struct Case {
    std::string body;
    std::string expected;
  } cases[] = {
      {page(""), "ERR 没有数据"},
      {page(component(kCode, 1, "")), "ERR 没有数据"},
      {page(component(kCode, 1, "null")), "ERR 没有数据"},
      {page(component(kCode, 1, "[]")), "ERR 没有数据"},
      {envelope(R"({"components":[]})", 2, "维护中"), "ERR 维护中"},
      {envelope(R"({"components":[{"component_name":"a","component_name":"b"}]})"),
       "ERR duplicate field `component_name` at line 1 column 83"},
  };
  for (const auto& c : cases) {
    server.answer(kPagePath, c.body);
    EXPECT_EQ(outcome(call()), c.expected) << c.body;
    // Nothing may be left behind, also because a stored row would turn the next case into a hit
    // and its page body would not be judged.
    EXPECT_TRUE(rows<ComponentRow>().empty());
  }
}

TEST_F(ComponentCache, HitAnswersTheRowAndRefreshesByVersion) {
  // Versions are relative to the cached row's 5. A differing version triggers a refetch even when
  // it is lower, as with 3. Codes compare case-sensitively, and the last matching item decides: 7
  // followed by 5 means 5, so nothing is fetched. refetched and rewritten differ where the second
  // request brings no usable component; the old row then survives.
  struct Case {
    std::string name;
    std::string latest_body;
    std::string page_body;
    bool refetched;
    bool rewritten;
  } cases[] = {
      // A page body that would store fine, so a refetch that should not
      // happen shows up as a rewritten row as well as a second request.
      {.name = "no item for the code",
       .latest_body = latest(R"({"component_code":"Other","component_version":9})"),
       .page_body = page(component(kCode, 9, "[9]")),
       .refetched = false,
       .rewritten = false},
      {.name = "same version",
       .latest_body = latest(R"({"component_code":"HomeSearchBarHot","component_version":5})"),
       .page_body = page(component(kCode, 5, "[9]")),
       .refetched = false,
       .rewritten = false},
      {.name = "older version",
       .latest_body = latest(R"({"component_code":"HomeSearchBarHot","component_version":3})"),
       .page_body = page(component(kCode, 3, R"(["new"])")),
       .refetched = true,
       .rewritten = true},
      {.name = "later item wins",
       .latest_body = latest(R"(["HomeSearchBarHot",7],["HomeSearchBarHot",5])"),
       .page_body = page(component(kCode, 7, "[9]")),
       .refetched = false,
       .rewritten = false},
      {.name = "other case is another code",
       .latest_body = latest(R"(["homesearchbarhot",6])"),
       .page_body = page(component(kCode, 6, "[9]")),
       .refetched = false,
       .rewritten = false},
      {.name = "failure code still counts",
       .latest_body = latest(R"(["HomeSearchBarHot",6])", 1),
       .page_body = page(component(kCode, 6, "[0]")),
       .refetched = true,
       .rewritten = true},
      {.name = "refetch finds nothing",
       .latest_body = latest(R"(["HomeSearchBarHot",6])"),
       .page_body = page(component(kCode, 6, "[]")),
       .refetched = true,
       .rewritten = false},
      {.name = "refetch fails",
       .latest_body = latest(R"(["HomeSearchBarHot",6])"),
       .page_body = "<html>",
       .refetched = true,
       .rewritten = false},
      {.name = "latest unreadable",
       .latest_body = "{",
       .page_body = page(component(kCode, 6, "[9]")),
       .refetched = false,
       .rewritten = false},
  };
  // Name and entries differ from those in the page bodies, so a rewrite shows as an unequal row.
  const ComponentRow cached{id, kCode, "旧", "s", "t", 5, "[\"old\"]"};
  for (const auto& c : cases) {
    // Row and recorded shell calls are reset for each case, but the server keeps its list of
    // requests, so the count taken below marks where this case begins.
    sql("DELETE FROM component");
    shell.clear_calls();
    store(cached);
    server.answer(kLatestPath, c.latest_body);
    server.answer(kPagePath, c.page_body);
    const auto before = server.targets().size();
    auto answer = call();
    ASSERT_TRUE(answer) << c.name << " " << answer.error();
    // The reply is the row as it stood before the refresh, even in cases where the refresh goes on
    // to replace it.
    EXPECT_EQ(*answer, to_json(component_record_of(cached))) << c.name;
    settle();
    const auto seen = server.targets();
    std::vector<std::string> requests(seen.begin() + static_cast<long>(before), seen.end());
    // The version check has to come first, since its answer decides whether the page is requested
    // at all.
    EXPECT_EQ(requests.at(0), kLatestPath) << c.name;
    EXPECT_EQ(requests.size(), c.refetched ? 2u : 1u) << c.name;
    const auto stored = rows<ComponentRow>();
    ASSERT_EQ(stored.size(), 1u);
    if (c.rewritten) {
      EXPECT_NE(stored[0], cached) << c.name;
      // The event name ends in the row id and its payload is the new row, so a page showing this
      // component can update without asking again.
      EXPECT_EQ(emits(),
                std::vector<std::string>{"emit component_data_update_" + id + " " + serialize_component_row(stored[0])})
          << c.name;
    } else {
      EXPECT_EQ(stored[0], cached) << c.name;
      EXPECT_TRUE(emits().empty()) << c.name;
    }
  }
}

// What the stored entries text becomes in the reply: the program's own
// compact text as it stands, other well-formed text as the same value,
// broken UTF-8 repaired, unreadable text null.
TEST_F(ComponentCache, StoredEntriesReachTheReplyAsTheSameValue) {
  struct Case {
    std::string stored;
    std::string reply;
  } cases[] = {
      {R"([{"a":1,"b":"中"}])", R"([{"a":1,"b":"中"}])"},
      {"[ {\"b\" : 2 ,\n \"a\":[1, 2.5e0]} ]", "[ {\"b\" : 2 ,\n \"a\":[1, 2.5e0]} ]"},
      {"[\"caf\xe9\"]", "[\"caf\xEF\xBF\xBD\"]"},
      {"[1,", "null"},
      {"[1] 2", "null"},
  };
  for (const auto& c : cases) {
    const auto record = component_record_of(ComponentRow{id, kCode, "n", "s", "t", 5, c.stored});
    // Accepted text keeps its own spacing, as the second case shows. The lone byte E9 is not valid
    // UTF-8 and becomes U+FFFD, the bytes EF BF BD. Text after a complete value, as in "[1] 2",
    // makes the whole entry unreadable.
    EXPECT_EQ(record.component_data, c.reply) << c.stored;
    const std::string text = to_json(record);
    // Parsing both sides compares values, and it throws if the entries text broke the JSON around
    // it.
    EXPECT_EQ(nlohmann::json::parse(text).at("component_data"), nlohmann::json::parse(c.reply)) << c.stored;
  }
}

TEST_F(ComponentCache, UnreadableStoredEntriesAnswerNullAndStillRefresh) {
  store(ComponentRow{id, kCode, "n", "s", "t", 5, "[1,"});
  server.answer(kLatestPath, latest(R"(["HomeSearchBarHot",5])"));
  auto answer = call();
  ASSERT_TRUE(answer);
  EXPECT_NE(answer->find(R"("component_data":null})"), std::string::npos) << *answer;
  settle();
  // Both versions are 5, so unreadable entries do not by themselves cause a page request.
  EXPECT_EQ(server.targets(), std::vector<std::string>{kLatestPath});
}

TEST_F(ComponentCache, TheServersCodeIsStoredAndTheRequestedOneLookedUp) {
  // The page names another code than the one requested. The row takes the server's code, but its
  // id comes from the requested one, so the second call still finds it.
  server.answer(kPagePath, page(component("Renamed", 5, "[1]")));
  ASSERT_TRUE(call());
  EXPECT_EQ(rows<ComponentRow>().at(0).component_code, "Renamed");
  server.answer(kLatestPath, latest(R"(["Renamed",8],["HomeSearchBarHot",9])"));
  server.answer(kPagePath, page(component("Renamed", 9, "[2]")));
  ASSERT_TRUE(call());
  settle();
  EXPECT_EQ(rows<ComponentRow>().at(0).component_version, 9);
  EXPECT_EQ(rows<ComponentRow>().at(0).id, id);
}

// The cache is a copy: a page the catalogue answered reaches the pages
// although the store refuses the copy or cannot read the table at all.
TEST_F(ComponentCache, AStoreThatCannotBeReadOrWrittenStillAnswersTheCatalogue) {
  // The cases depend on their order: the second drops the trigger the first created, and the last
  // removes the table the others need.
  struct Case {
    const char* name;
    test::StoreFault fault;
    const char* setup;
    const char* logged;
    bool table_missing = false;
  } cases[] = {
      {"refused write", test::StoreFault::none,
       "CREATE TRIGGER refuse BEFORE INSERT ON component BEGIN SELECT RAISE(ABORT, 'no writes here'); END;",
       "no writes here"},
      {"read-only", test::StoreFault::read_only, "DROP TRIGGER refuse", "attempt to write a readonly database"},
      {"full", test::StoreFault::disk_full, "", "database or disk is full"},
      {"no table", test::StoreFault::none, "DROP TABLE component", "no such table: component", true},
  };
  const std::string answered = R"({"id":")" + id +
                               R"(","component_code":"HomeSearchBarHot","component_name":"热门",)"
                               R"("component_subtitle":"sub","component_type":"list","component_version":5,)"
                               R"("component_data":[1]})";
  for (const Case& c : cases) {
    // Setup runs before the fault is switched on, so that DROP TRIGGER does not itself meet a
    // read-only store.
    if (*c.setup) sql(c.setup);
    server.answer(kPagePath, page(component(kCode, 5, "[1]")));
    // The reply is the same as with a working store, so the log is where the refusal can be seen.
    testing::internal::CaptureStdout();
    std::string answer;
    {
      // The fault ends with this block, before the rows are read back below.
      test::ScopedStoreFault fault(c.fault);
      answer = outcome(call());
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(answer, answered) << c.name;
    EXPECT_NE(out.find(c.logged), std::string::npos) << c.name << ": " << out;
    if (!c.table_missing) {
      EXPECT_TRUE(rows<ComponentRow>().empty()) << c.name;
    }
  }
}

TEST_F(ComponentCache, CodesCannotChangeTheRequest) {
  // The slash before the star keeps this prefix from also matching the /components/version/ path.
  server.answer("/api/v1/apps/component/*", page(component("x", 1, "[1]")));
  ASSERT_TRUE(call("a/b?c=1#d&e", 3, 2));
  EXPECT_EQ(server.targets(), std::vector<std::string>{"/api/v1/apps/component/a%2Fb%3Fc%3D1%23d%26e?page=2&size=3"});
  // The id hashes the raw code, while the request carries the percent-encoded one.
  EXPECT_EQ(rows<ComponentRow>().at(0).id, md5_hex("a/b?c=1#d&e_3_2"));
  server.answer("/api/v1/apps/components/version/*", latest(R"(["a/b?c=1#d&e",1])"));
  ASSERT_TRUE(call("a/b?c=1#d&e", 3, 2));
  settle();
  EXPECT_EQ(server.targets().back(), "/api/v1/apps/components/version/latest?component_codes=a%2Fb%3Fc%3D1%23d%26e");
  // Percent-encoding leaves dots as they are, and a dot segment would be dropped when the URL is
  // normalised, changing the path. These codes are refused before a request goes out, so the count
  // stays at two.
  for (const char* dots : {".", ".."}) {
    EXPECT_EQ(outcome(call(dots)), std::string("ERR invalid component code: ") + dots);
  }
  EXPECT_EQ(server.targets().size(), 2u);
}

}  // namespace
}  // namespace vemora

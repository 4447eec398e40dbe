/*
 * Exercises the application cache against a scripted catalogue and a private store, checking what
 * is answered, requested, stored and emitted on hits, misses and failures. A typical test scripts
 * a record with serve, may plant a row with store, and calls a catalogue function. Where a
 * background refresh could matter it then calls settle, because the answer can arrive before that
 * refresh has finished and counts taken earlier would prove nothing.
 */
#include <gtest/gtest.h>

#include "api/app_cache.h"
#include "api/cache_fixture.h"
#include "api/catalogue_client.h"
#include "fakes/fault_vfs.h"

namespace vemora {
namespace {

using test::app_record;
using test::envelope;

class AppCache : public test::CacheTest {
 protected:
  // Plants a row directly, bypassing the cache code, so a test controls both the text and its
  // timestamp. A failed assertion here ends only this helper; the calling test goes on.
  void store(std::int64_t id, const std::string& data, std::int64_t created_at) {
    db::Connection connection = test::open_store();
    ASSERT_TRUE(db::upsert(connection, AppRow{id, data, created_at}));
  }
  // The id in the path and the id inside the record are independent, which lets a test script an
  // answer for the wrong application.
  void serve(std::int64_t id, const AppDataResp& record) {
    server.answer("/api/v1/apps/" + std::to_string(id), envelope(to_json(record)));
  }
  // Folds success and failure into one string, so a single comparison checks either and a mismatch
  // prints the actual error.
  std::string outcome(const CommandOutcome& r) { return r ? r.value() : "ERR " + r.error(); }
};

TEST_F(AppCache, MissFetchesStoresAndAnswers) {
  serve(5, app_record(5, 10));
  EXPECT_EQ(outcome(catalogue::app_data(server.base(), shell, 5)), to_json(app_record(5, 10)));
  // A miss must not start a refresh as well. Waiting first means that a stray one would show up in
  // the request list below.
  settle();
  EXPECT_EQ(server.targets(), std::vector<std::string>{"/api/v1/apps/5"});
  const auto stored = rows<AppRow>();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].app_id, 5);
  EXPECT_EQ(stored[0].data, to_json(app_record(5, 10)));
  // The planted times in these tests are tiny numbers; a real store stamps the current time in
  // milliseconds, far above them.
  EXPECT_GT(stored[0].created_at, 1700000000000);
  EXPECT_TRUE(emits().empty());
}

// The caller gets the cached record in every case, even when the catalogue has a newer one. The
// refresh compares the catalogue's update time with the row's created_at and rewrites only when it
// is strictly greater: 501 against 500 does, 500 and 499 do not. A rewrite costs a second request,
// and the callback decides only whether an event follows.
TEST_F(AppCache, HitAnswersTheStoredRecordAndRefreshesInTheBackground) {
  struct Case {
    std::string name;
    std::int64_t created_at;
    std::int64_t catalogue_updated_at;
    AppDataCallback callback;
    long requests;
    bool rewritten;
    bool event;
  } cases[] = {
      {.name = "older in the catalogue",
       .created_at = 500,
       .catalogue_updated_at = 499,
       .callback = emit_app_data_update,
       .requests = 1,
       .rewritten = false,
       .event = false},
      {.name = "equal in the catalogue",
       .created_at = 500,
       .catalogue_updated_at = 500,
       .callback = emit_app_data_update,
       .requests = 1,
       .rewritten = false,
       .event = false},
      {.name = "newer in the catalogue",
       .created_at = 500,
       .catalogue_updated_at = 501,
       .callback = emit_app_data_update,
       .requests = 2,
       .rewritten = true,
       .event = true},
      {.name = "newer, ignored",
       .created_at = 500,
       .catalogue_updated_at = 501,
       .callback = ignore_app_data_update,
       .requests = 2,
       .rewritten = true,
       .event = false},
  };
  for (const auto& c : cases) {
    // The cases share one store and one shell, so the row and the recorded calls of the previous
    // case are cleared first.
    sql("DELETE FROM app");
    shell.clear_calls();
    const AppDataResp cached = app_record(9, 1, "cached");
    const AppDataResp fresh = app_record(9, c.catalogue_updated_at, "fresh");
    store(9, to_json(cached), c.created_at);
    serve(9, fresh);
    // The server's request list keeps growing across cases, so each case counts from here.
    const long before = static_cast<long>(server.targets().size());

    auto answer = catalogue::get_app_data(server.base(), shell, 9, c.callback);
    ASSERT_TRUE(answer) << c.name << answer.error();
    EXPECT_EQ(to_json(*answer), to_json(cached)) << c.name;
    settle();
    EXPECT_EQ(static_cast<long>(server.targets().size()) - before, c.requests) << c.name;
    const auto stored = rows<AppRow>();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].data, to_json(c.rewritten ? fresh : cached)) << c.name;
    // A rewrite stamps the row anew, so the time moves past 500 exactly when the data was
    // replaced.
    EXPECT_EQ(stored[0].created_at > c.created_at, c.rewritten) << c.name;
    const std::vector<std::string> expected_events =
        c.event ? std::vector<std::string>{"emit app_data_update " + to_json(fresh)} : std::vector<std::string>{};
    EXPECT_EQ(emits(), expected_events) << c.name;
  }
}

TEST_F(AppCache, UnreadableRowIsAMiss) {
  // None of these can be read as a complete record, whether through broken JSON, the wrong JSON
  // type or missing fields.
  const char* texts[] = {"", "{", "null", R"({"app_id":3})", "[1,2,3]"};
  for (const char* text : texts) {
    sql("DELETE FROM app");
    store(3, text, 100);
    serve(3, app_record(3, 50, "from catalogue"));
    const long before = static_cast<long>(server.targets().size());
    // The cache-only command answers the catalogue's record and stores nothing.
    EXPECT_EQ(outcome(catalogue::app_data_get_cache(server.base(), 3)), to_json(app_record(3, 50, "from catalogue")));
    // The unreadable text must still be there, which also makes the next call start from a miss.
    EXPECT_EQ(rows<AppRow>().at(0).data, text);
    // The detail command fetches and stores it again; no refresh starts.
    EXPECT_EQ(outcome(catalogue::app_data(server.base(), shell, 3)), to_json(app_record(3, 50, "from catalogue")));
    settle();
    EXPECT_EQ(rows<AppRow>().at(0).data, to_json(app_record(3, 50, "from catalogue"))) << text;
    // One request for each of the two commands; a background refresh would add a third.
    EXPECT_EQ(static_cast<long>(server.targets().size()) - before, 2) << text;
    EXPECT_TRUE(emits().empty());
  }
}

TEST_F(AppCache, GetCacheAnswersTheRowWithoutARequest) {
  store(4, to_json(app_record(4, 1, "kept")), 100);
  EXPECT_EQ(outcome(catalogue::app_data_get_cache(server.base(), 4)), to_json(app_record(4, 1, "kept")));
  settle();
  // Checked after settling, so this also proves that a hit on the cache-only command starts no
  // refresh.
  EXPECT_TRUE(server.targets().empty());
}

TEST_F(AppCache, GetCacheMissFetchesWithoutStoring) {
  serve(6, app_record(6));
  EXPECT_EQ(outcome(catalogue::app_data_get_cache(server.base(), 6)), to_json(app_record(6)));
  EXPECT_TRUE(rows<AppRow>().empty());
}

TEST_F(AppCache, MissFailures) {
  // The catalogue says no.
  server.answer("/api/v1/apps/1", envelope(to_json(app_record(1)), 1, "下架"));
  EXPECT_EQ(outcome(catalogue::app_data(server.base(), shell, 1)), "ERR 下架");
  // With null data the record cannot be parsed, and that error is reported in place of the
  // catalogue's message.
  server.answer("/api/v1/apps/2", envelope("null", 1, "下架"));
  EXPECT_EQ(outcome(catalogue::app_data(server.base(), shell, 2)),
            "ERR invalid type: null, expected struct AppDataResp at line 1 column 40");
  // Unreachable.
  std::string gone;
  {
    // Destroyed at the end of the block, which leaves an address where no catalogue answers.
    test::FakeCatalogue temporary;
    gone = temporary.base();
  }
  EXPECT_EQ(outcome(catalogue::app_data(gone, shell, 1)),
            "ERR error sending request for url (" + gone + "/api/v1/apps/1)");
  EXPECT_EQ(outcome(catalogue::app_data_get_cache(gone, 1)),
            "ERR error sending request for url (" + gone + "/api/v1/apps/1)");
  EXPECT_TRUE(rows<AppRow>().empty());
}

TEST_F(AppCache, AnswerForAnotherIdIsRefusedAndStoresNothing) {
  // The catalogue answers app 1030 with the record of app 1002, whose row is cached.
  const AppDataResp cached = app_record(1002, 10);
  store(1002, to_json(cached), 50);
  // The time 99 is newer than the cached row's 50, so code that stored the answer under its own id
  // would overwrite the row of app 1002.
  serve(1030, app_record(1002, 99));
  const std::string refused = "ERR catalogue answered app 1002 for app 1030";
  EXPECT_EQ(outcome(catalogue::app_data(server.base(), shell, 1030)), refused);
  EXPECT_EQ(outcome(catalogue::app_data_get_cache(server.base(), 1030)), refused);
  auto fetched = catalogue::fetch_and_store_app_data(server.base(), 1030);
  ASSERT_FALSE(fetched);
  EXPECT_EQ("ERR " + fetched.error(), refused);
  // A refresh of a cached row that meets such an answer leaves the row alone.
  serve(1002, app_record(1030, 99));
  // This is a hit, so the caller sees no error; the mismatch is met only by the refresh. Since 99
  // is newer than 50, the wrong id is the only reason to leave the row alone.
  EXPECT_EQ(outcome(catalogue::app_data(server.base(), shell, 1002)), to_json(cached));
  settle();
  const auto stored = rows<AppRow>();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].app_id, 1002);
  EXPECT_EQ(stored[0].data, to_json(cached));
  EXPECT_EQ(stored[0].created_at, 50);
  EXPECT_TRUE(emits().empty());
}

TEST_F(AppCache, NegativeIdKeepsItsSign) {
  serve(-5, app_record(-5));
  EXPECT_TRUE(catalogue::app_data(server.base(), shell, -5));
  EXPECT_EQ(server.targets(), std::vector<std::string>{"/api/v1/apps/-5"});
}

// The cache is a copy: a store that cannot be read or written costs the
// copy, never the catalogue's answer. A first start on a full data folder
// stops initialisation at the first table, so every cache read then meets
// "no such table".
TEST_F(AppCache, AStoreThatCannotBeReadOrWrittenStillAnswersTheCatalogue) {
  // The missing table comes last because dropping it is not undone for later cases.
  struct Case {
    const char* name;
    test::StoreFault fault;
    bool table_missing;
    const char* logged;
  } cases[] = {
      {"read-only", test::StoreFault::read_only, false, "attempt to write a readonly database"},
      {"full", test::StoreFault::disk_full, false, "database or disk is full"},
      {"no table", test::StoreFault::none, true, "no such table: app"},
  };
  for (const Case& c : cases) {
    if (c.table_missing) sql("DROP TABLE app");
    // The case's name goes into the record, so an answer left over from an earlier case would not
    // match.
    serve(8, app_record(8, 1, c.name));
    testing::internal::CaptureStdout();
    std::string detail;
    std::string named;
    {
      // The fault covers only the two commands. It ends with this block, so the row check below
      // reads a working store.
      test::ScopedStoreFault fault(c.fault);
      detail = outcome(catalogue::app_data(server.base(), shell, 8));
      named = outcome(catalogue::app_data_get_cache(server.base(), 8));
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(detail, to_json(app_record(8, 1, c.name))) << c.name;
    EXPECT_EQ(named, to_json(app_record(8, 1, c.name))) << c.name;
    // Without the table, rows would throw instead of returning an empty list.
    if (!c.table_missing) {
      EXPECT_TRUE(rows<AppRow>().empty()) << c.name;
    }
    EXPECT_NE(out.find(c.logged), std::string::npos) << c.name << ": " << out;
  }
}

// A trigger makes inserts fail while reads still work, so the lookup is an ordinary miss and only
// the store step breaks. The log must name the app and carry the database's own text.
TEST_F(AppCache, FailedStoreIsLoggedAndTheRecordStillAnswered) {
  // As a read-only "Store.dat" answers every write.
  sql("CREATE TRIGGER read_only BEFORE INSERT ON app BEGIN SELECT RAISE(ABORT, 'attempt to write a readonly "
      "database'); END;");
  serve(9, app_record(9));
  testing::internal::CaptureStdout();
  auto r = catalogue::app_data(server.base(), shell, 9);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(outcome(r), to_json(app_record(9)));
  EXPECT_NE(out.find("[APP_CACHE] app 9 not cached: "), std::string::npos) << out;
  EXPECT_NE(out.find("attempt to write a readonly database"), std::string::npos) << out;
  EXPECT_TRUE(rows<AppRow>().empty());
}

}  // namespace
}  // namespace vemora

// The catalogue client's hot paths.
//
// 1. A cached `app_data` and a cached `component_data` answered by the back
//    end: the command body run as a network-pool task, its refresh posted
//    once the reply is out (the way the dispatcher runs it) against a cache row in "Store.dat", 10,000 calls each; the
//    median and the 90th percentile per call. The background refresh that
//    every hit starts asks a loopback catalogue that reports nothing newer;
//    the bench waits for it between calls, outside the timed part.
//    `app_data_get_cache` from the local row, 10,000 calls. For comparison,
//    the connect-and-select of the row alone, with a connection opened
//    afresh (the baseline) and with one from `get_db`'s idle connections.
//    Beside them, `app_data_get_cache` followed by a plain request posted
//    after its reply: the share of a cached answer's time that is its
//    refresh competing for a CPU rather than work on the answer's path.
// 2. The record reader on a 1 MiB recommendation page beside nlohmann-json's
//    plain parse of the same text (median of 40 runs, MiB/s and the ratio).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sample_stats.h"
#include "api/app_cache.h"
#include "api/catalogue_records.h"
#include "api/http_client.h"
#include "api/component_cache.h"
#include "api/loopback_server.h"
#include "api/record_reader.h"
#include "api/refresh_tracker.h"
#include "entities/app.h"
#include "entities/component.h"
#include "fakes/fake_shell.h"
#include "support/runtime.h"
#include "utils/database/get_db.h"
#include "utils/database/schema.h"

namespace {

using namespace vemora;
using Clock = std::chrono::steady_clock;

constexpr int kCalls = 10000;
constexpr int kParseRuns = 40;

using bench::micros;
using bench::percentile;

AppDataResp sample_record(std::int64_t id) {
  AppDataResp r;
  r.app_id = id;
  r.app_name = "示例应用 " + std::to_string(id);
  r.pkg_name = "com.example.app" + std::to_string(id);
  r.version_name = "3.2." + std::to_string(id % 10);
  r.app_url = "https://downloads.example/apps/" + std::to_string(id) + "/setup.exe";
  r.icon = "https://img.example/icons/" + std::to_string(id) + ".png";
  r.size = 52428800 + id;
  r.description = "一款用于演示的应用，提供常用的办公与学习功能。";
  r.changelog = "修复了若干问题，提升了稳定性。";
  r.average_rating = "4.5";
  r.download_count = 100000 + id;
  r.updated_at = 1;
  r.ext_info = {{"publisher", "示例公司"}, {"website", "https://example.com"}};
  r.snapshots = {{"cover", {{{"snapshot_url", "https://img.example/c/" + std::to_string(id) + ".jpg"}}}},
                 {"screenshot", nlohmann::json::array()}};
  for (int i = 0; i < 4; ++i) {
    r.snapshots["screenshot"].push_back({{"snapshot_url", "https://img.example/s/" + std::to_string(id * 10 + i)}});
  }
  r.tags = {{{"tag_id", 1}, {"tag_name", "办公"}}, {{"tag_id", 2}, {"tag_name", "效率"}}};
  return r;
}

std::string envelope(const std::string& data) { return R"({"code":0,"message":"","data":)" + data + "}"; }

// Runs `body` the way the dispatcher runs a catalogue command: as a task of
// the network pool, the background work it starts posted once its reply is
// out. The time ends when the caller holds the reply.
bool as_command(const std::function<bool()>& body) {
  std::promise<bool> replied;
  auto reply = replied.get_future();
  asio::post(network_pool(), [&body, &replied] {
    AfterReply after_reply;
    replied.set_value(body());
  });
  return reply.get();
}

// The median per call in microseconds.
double time_calls(const char* name, const std::function<bool()>& call, const char* target = "") {
  std::vector<double> samples;
  samples.reserve(kCalls);
  for (int i = 0; i < kCalls; ++i) {
    const auto start = Clock::now();
    const bool ok = call();
    samples.push_back(micros(Clock::now() - start));
    if (!ok) {
      std::fprintf(stderr, "%s failed\n", name);
      std::exit(1);
    }
    wait_for_refreshes(std::chrono::seconds(30));
  }
  const double median = percentile(samples, 0.5);
  std::fprintf(stderr, "%-34s median %8.1f us   p90 %8.1f us   (%d calls)%s\n", name, median, percentile(samples, 0.9),
               kCalls, target);
  return median;
}

template <typename Parse>
double median_seconds(const Parse& parse) {
  std::vector<double> runs;
  for (int i = 0; i < kParseRuns; ++i) {
    const auto start = Clock::now();
    parse();
    runs.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }
  return percentile(runs, 0.5);
}

void bench_reader() {
  // A recommendation page of full application records, about 1 MiB.
  std::string entries;
  int count = 0;
  while (entries.size() < (1u << 20)) {
    if (count > 0) entries += ',';
    ++count;
    entries += to_json(sample_record(count));
  }
  const std::string page = envelope(R"({"data":[)" + entries + "],\"total\":" + std::to_string(count) + "}");
  const std::string typed = envelope("[" + entries + "]");
  const double mib = static_cast<double>(page.size()) / (1 << 20);

  const auto require = [](const auto& result) {
    if (result) return;
    std::fprintf(stderr, "reading failed: %s\n", result.error().c_str());
    std::exit(1);
  };
  const double ours = median_seconds([&] { require(read_json<Resp<PageData>>(page)); });
  const double typed_time = median_seconds([&] { require(read_json<Resp<std::vector<AppDataResp>>>(typed)); });
  std::size_t members = 0;
  const double theirs = median_seconds([&] { members += nlohmann::json::parse(page).size(); });
  std::fprintf(stderr, "page of %d records, %.2f MiB (%zu members)\n", count, mib, members / kParseRuns);
  std::fprintf(stderr, "%-34s %8.1f MiB/s\n", "record reader, PageData", mib / ours);
  std::fprintf(stderr, "%-34s %8.1f MiB/s\n", "record reader, typed AppDataResp", mib / typed_time);
  std::fprintf(stderr, "%-34s %8.1f MiB/s\n", "nlohmann::json::parse", mib / theirs);
  std::fprintf(stderr, "%-34s %8.2fx (target >= 0.80x)\n", "reader / nlohmann", theirs / ours);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--reader-only") {
    bench_reader();
    return 0;
  }
  std::string home = (std::filesystem::temp_directory_path() / "vemora-bench-XXXXXX").string();
  if (mkdtemp(home.data()) == nullptr) return 1;
  setenv("XDG_DATA_HOME", home.c_str(), 1);
  {
    auto connection = get_db();
    if (!connection || !db::create_table_for_entity(*connection, app_model()) ||
        !db::create_table_for_entity(*connection, component_model())) {
      std::fprintf(stderr, "cannot create the cache tables\n");
      return 1;
    }
  }

  const std::string record = to_json(sample_record(1));
  const std::string component =
      R"({"component_code":"HomeHotRecommendBanner","component_name":"热门推荐","component_subtitle":"",)"
      R"("component_type":"banner","component_version":3,"component_data":[)" +
      record + "," + record + "," + record + "]}";
  test::LoopbackServer server([&](const test::SeenRequest& r) {
    if (r.target.rfind("/api/v1/apps/components/version/latest", 0) == 0) {
      return test::RawReply::http(200, envelope(R"({"components":[["HomeHotRecommendBanner",3]]})"));
    }
    if (r.target.rfind("/api/v1/apps/component/", 0) == 0) {
      return test::RawReply::http(200, envelope(R"({"components":[)" + component + "]}"));
    }
    return test::RawReply::http(200, envelope(record));
  });
  const std::string base = server.base();
  test::FakeShell shell;

  // Fill the caches (one miss each), then time the hits.
  if (!catalogue::app_data(base, shell, 1) || !catalogue::component_data(base, shell, "HomeHotRecommendBanner", 3, 1)) {
    std::fprintf(stderr, "cannot fill the caches\n");
    return 1;
  }
  // The baseline: a connection opened afresh and one row selected, as every
  // call did before idle connections were kept.
  const double fresh = time_calls("open_database + select app row", [&] {
    return block_on([&] {
      auto connection = db::open_database(store_path());
      return connection && db::select_by_key<AppRow>(*connection, db::Value{std::int64_t{1}}).ok();
    });
  });
  time_calls("get_db + select app row", [&] {
    return block_on([&] {
      auto connection = get_db();
      return connection && db::select_by_key<AppRow>(*connection, db::Value{std::int64_t{1}}).ok();
    });
  });
  const double cache_us = time_calls(
      "app_data_get_cache, local row",
      [&] { return as_command([&] { return catalogue::app_data_get_cache(base, 1).ok(); }); }, "   target <= 60 us");
  const double app_us = time_calls(
      "app_data, cached", [&] { return as_command([&] { return catalogue::app_data(base, shell, 1).ok(); }); },
      "   target <= 150 us");
  const double component_us = time_calls(
      "component_data, cached",
      [&] {
        return as_command([&] { return catalogue::component_data(base, shell, "HomeHotRecommendBanner", 3, 1).ok(); });
      },
      "   target <= 150 us");
  std::fprintf(stderr, "%-34s %8.2fx / %.2fx / %.2fx of a fresh open + select\n", "get_cache / app / component",
               cache_us / fresh, app_us / fresh, component_us / fresh);
  // What a refresh costs the reply it follows on a busy machine: the
  // cached-row answer, then a plain loopback request started after the
  // reply, as the refresh is. Beside the line above, it shows how much of
  // the cached app_data time is the refresh's request competing for a CPU.
  time_calls("app_data_get_cache + a request", [&] {
    return as_command([&] {
      const bool ok = catalogue::app_data_get_cache(base, 1).ok();
      spawn_network_after_reply([scope = RefreshScope(), url = base + "/api/v1/apps/1"] { (void)http_get(url); });
      return ok;
    });
  });

  bench_reader();
  std::error_code ignored;
  std::filesystem::remove_all(home, ignored);
  return 0;
}

// Catalogue commands beside hanging pictures.
//
// `app_data` (a cache miss: the record fetched and stored) and
// `category_data`, each run as the dispatcher runs a catalogue command (a
// network-pool task), 200 calls each against a loopback catalogue: the
// median and the 90th percentile per call, first with no picture pending,
// then with 100 image requests of the "app" scheme held by an image host
// that never answers while the bench runs. The figures show whether a
// picture can hold back a command; the target is a median within twice the
// first run's.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <atomic>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "sample_stats.h"
#include "api/app_cache.h"
#include "api/catalogue_records.h"
#include "api/image_cache.h"
#include "api/list_commands.h"
#include "api/loopback_server.h"
#include "api/refresh_tracker.h"
#include "entities/app.h"
#include "fakes/fake_shell.h"
#include "support/runtime.h"
#include "utils/database/get_db.h"
#include "utils/database/schema.h"

namespace {

using namespace vemora;
using Clock = std::chrono::steady_clock;

constexpr int kCalls = 200;
constexpr int kHangingImages = 100;

using bench::micros;
using bench::percentile;

std::string envelope(const std::string& data) { return R"({"code":0,"message":"","data":)" + data + "}"; }

std::string record_of(const std::string& id) {
  AppDataResp r;
  r.app_id = std::stoll(id);
  r.app_name = "示例应用 " + id;
  r.ext_info = nlohmann::json::object();
  r.snapshots = nlohmann::json::object();
  r.tags = nlohmann::json::array();
  return to_json(r);
}

std::string categories() {
  Category office;
  office.cate_id = 1;
  office.cate_name = "办公";
  office.children = std::vector<Category>{};
  return to_json(std::vector<Category>{office, office, office});
}

bool as_command(const std::function<bool()>& body) {
  std::promise<bool> replied;
  auto reply = replied.get_future();
  asio::post(network_pool(), [&body, &replied] {
    AfterReply after_reply;
    replied.set_value(body());
  });
  return reply.get();
}

double time_calls(const char* name, const std::function<bool(int)>& call) {
  std::vector<double> samples;
  for (int i = 0; i < kCalls; ++i) {
    const auto start = Clock::now();
    if (!as_command([&] { return call(i); })) {
      std::fprintf(stderr, "%s failed\n", name);
      std::exit(1);
    }
    samples.push_back(micros(Clock::now() - start));
    wait_for_refreshes(std::chrono::seconds(30));
  }
  const double median = percentile(samples, 0.5);
  std::fprintf(stderr, "%-44s median %8.1f us   p90 %8.1f us\n", name, median, percentile(samples, 0.9));
  return median;
}

}  // namespace

int main() {
  std::string home = (std::filesystem::temp_directory_path() / "vemora-bench-XXXXXX").string();
  if (mkdtemp(home.data()) == nullptr) return 1;
  setenv("XDG_DATA_HOME", home.c_str(), 1);
  {
    auto connection = get_db();
    if (!connection || !db::create_table_for_entity(*connection, app_model())) return 1;
  }
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> images_held{0};
  test::LoopbackServer server([&](const test::SeenRequest& r) {
    if (r.target.rfind("/img/", 0) == 0) {
      ++images_held;
      released.wait();
      return test::RawReply::http(200, "late", "image/png");
    }
    if (r.target == "/api/v1/categories") {
      return test::RawReply::http(200, envelope(categories()));
    }
    return test::RawReply::http(200, envelope(record_of(r.target.substr(r.target.rfind('/') + 1))));
  });
  const std::string base = server.base();
  test::FakeShell shell;
  int next_id = 1;
  const auto app_data = [&](int) { return catalogue::app_data(base, shell, next_id++).ok(); };
  const auto category_data = [&](int) { return catalogue::category_data(base).ok(); };

  const double app_alone = time_calls("app_data, nothing else pending", app_data);
  const double category_alone = time_calls("category_data, nothing else pending", category_data);

  auto images = image_scheme_handler_in(std::filesystem::path(home) / "cache");
  for (int i = 0; i < kHangingImages; ++i) {
    const std::string path = "/" + base + "/img/" + std::to_string(i) + ".png";
    images(platform::SchemeRequest{"app://localhost" + path, path}, [](platform::SchemeResponse) {});
  }
  while (images_held.load() < static_cast<int>(std::min<unsigned>(kHangingImages, kImageWorkers))) {
    std::this_thread::yield();
  }
  const double app_beside = time_calls("app_data, 100 images hanging", app_data);
  const double category_beside = time_calls("category_data, 100 images hanging", category_data);
  std::fprintf(stderr, "images held by the host while timed: %d of %d\n", images_held.load(), kHangingImages);
  std::fprintf(stderr, "app_data %.2fx, category_data %.2fx the time alone (target <= 2x)\n", app_beside / app_alone,
               category_beside / category_alone);
  release.set_value();
  // The held pictures are answered now, and the workers hash, fetch and
  // write them; exit's clean-up (OpenSSL's among it) must not run under
  // them, so the pool finishes its work and stops before main returns.
  image_pool().join();
  std::error_code ignored;
  std::filesystem::remove_all(home, ignored);
  return 0;
}

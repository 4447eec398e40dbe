// The store's whole back end under Wine, driven through the dispatcher with
// the command names and JSON arguments the pages send, against the
// development catalogue on 127.0.0.1 serving real installers (a 64-bit NSIS
// setup and an installer-service package, built at build time). The
// windows have no Windows build here, so a shell without windows stands in:
// it records the events and the pages' replies come back to the test.
//
// Every case starts the store afresh on the one data folder Windows gives
// it (%APPDATA%\Talvik\VemoraStore), so the cases of this file take turns
// (CTest's resource lock) and undo what they installed.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "backend_store.h"
#include "fakes/call.h"
#include "platform/md5.h"
#include "temp_folder.h"

namespace vemora {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::BackendStore;

constexpr auto kInstallBound = std::chrono::seconds(60);

std::string file_md5(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  const std::string text = bytes.str();
  return md5_hex(text);
}

json installer_listing() {
  std::ifstream in(test::beside_tests(L"catalogue_installers.json"));
  return in ? json::parse(in) : json::object();
}

// The download folder the user picks: Chinese characters and spaces.
class BackendRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test::dev_post("/__dev/reset", "{}")) << "the development catalogue does not answer";
    test::remove_store_data();
    downloads_ = folder_.path() / L"我的 下载 文件夹";
    fs::create_directories(downloads_);
  }

  void TearDown() override { test::dev_delete("/__dev/fault"); }

  BackendStore& start_store() {
    store_ = &test::start_backend();
    const json saved =
        json{{"downloadPath", folder_.utf8(downloads_.filename())}, {"speedLimit", 0}, {"speedLimitValue", 1024}};
    const auto reply = store_->call("setting_save", saved.dump());
    EXPECT_TRUE(reply.ok) << reply.body;
    return *store_;
  }

  test::TempFolder folder_;
  fs::path downloads_;
  BackendStore* store_ = nullptr;
};

TEST_F(BackendRoad, StartUpKeepsTheStoreInTheRoamingDataFolderAndTakesAChineseDownloadFolder) {
  BackendStore& store = start_store();
  EXPECT_TRUE(fs::is_regular_file(test::roaming_app_data() / L"Talvik" / L"VemoraStore" / L"Store.dat"));
  const auto reply = store.call("setting_data");
  ASSERT_TRUE(reply.ok) << reply.body;
  const json row = json::parse(reply.body);
  EXPECT_EQ(row["download_path"], folder_.utf8(downloads_.filename()));
  EXPECT_EQ(row["id"], 1);
  // Start-up sent the (empty) list once, as the pages expect.
  EXPECT_FALSE(store.events("download_progress").empty());
}

TEST_F(BackendRoad, ASetupIsDownloadedPausedResumedInstalledUpdatedAndUninstalled) {
  const json listing = installer_listing();
  if (!listing.contains("nsis")) GTEST_SKIP() << "makensis was not found at build time: no NSIS setup to serve";
  const std::int64_t app = listing["nsis"]["app_id"];
  const std::string name = listing["nsis"]["name"];
  const std::string version = listing["nsis"]["version"];
  const std::string next = listing["nsis"]["next_version"];
  BackendStore& store = start_store();

  // Slow enough to be seen running and to be paused halfway.
  ASSERT_TRUE(test::dev_post("/__dev/fault", json{{"mode", "slow_body"},
                                                  {"path_prefix", "/download/" + std::to_string(app) + "/"},
                                                  {"chunk", 4096},
                                                  {"interval_ms", 50}}
                                                 .dump()));
  ASSERT_TRUE(store.call("app_data", json{{"appId", app}}.dump()).ok);
  const auto started = store.call("download_start_smart", json{{"appId", app}, {"needLaunch", true}}.dump());
  ASSERT_TRUE(started.ok) << started.body;

  ASSERT_TRUE(store.wait_for_progress(app, [](const json& item) {
    return item["status"] == 1 && item["downloaded"] > 0;
  })) << "no download_progress of a running download";
  const auto pause = store.call("download_pause", json{{"appId", app}}.dump());
  ASSERT_TRUE(pause.ok) << pause.body;
  const json paused = store.record(app);
  ASSERT_EQ(paused["status"], 2) << paused.dump();
  const auto part = test::only_file(downloads_);
  ASSERT_TRUE(part && part->extension() == L".tmp") << "the paused download keeps its .tmp";
  // The worker lets go of the file (and writes what it holds) just after
  // the pause is answered.
  ASSERT_TRUE(test::wait_until([&] { return fs::file_size(*part) > 0; }, std::chrono::seconds(5)));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const auto kept = fs::file_size(*part);

  test::dev_delete("/__dev/fault");
  ASSERT_TRUE(store.call("download_resume", json{{"appId", app}}.dump()).ok);
  ASSERT_TRUE(store.wait_for_program(
      name, [&](const json& p) { return p["version"] == version; }, kInstallBound))
      << "the installed program never reached program_update";
  const json program = store.program(name);
  EXPECT_EQ(program["icon"].get<std::string>().rfind("data:image/png;base64,", 0), 0u) << "the program has no icon";

  // The resumed request asked for the rest of the file only.
  const json downloads = test::dev_get("/__dev/requests?path_prefix=/download/" + std::to_string(app) + "/");
  ASSERT_GE(downloads.size(), 2u) << downloads.dump();
  EXPECT_EQ(downloads.back()["range"], "bytes=" + std::to_string(kept) + "-") << downloads.dump();
  const json done = store.record(app);
  EXPECT_EQ(done["status"], 3);
  EXPECT_EQ(done["install_status"], 2);
  const auto final_file = test::only_file(downloads_);
  ASSERT_TRUE(final_file && final_file->extension() == L".exe") << "the .tmp was not renamed";

  // A release, the update check and the update of all to the new version.
  ASSERT_TRUE(test::dev_post("/__dev/release", json{{"app_id", app}, {"version", next}}.dump()));
  const auto checked = store.call("update_init");
  ASSERT_TRUE(checked.ok) << checked.body;
  ASSERT_TRUE(store.wait_for_program(
      name, [](const json& p) { return !p["update"].is_null(); }, kInstallBound))
      << "the update check did not offer the new version";
  const auto updated = store.call("update_all");
  ASSERT_TRUE(updated.ok) << updated.body;
  ASSERT_TRUE(store.wait_for_program(
      name, [&](const json& p) { return p["version"] == next; }, kInstallBound))
      << "update_all did not install " << next;

  const auto removed = store.call("uninstall", json{{"name", name}}.dump());
  ASSERT_TRUE(removed.ok) << removed.body;
  EXPECT_EQ(json::parse(removed.body)["code"], 0) << removed.body;
  const auto listed = store.call("program_init");
  ASSERT_TRUE(listed.ok) << listed.body;
  EXPECT_EQ(listed.body.find(name), std::string::npos) << "the uninstalled program is still listed";
}

TEST_F(BackendRoad, AnInstallerServicePackageInstallsThroughTheInstallerService) {
  const json listing = installer_listing();
  if (!listing.contains("msi")) GTEST_SKIP() << "wixl was not found at build time: no package to serve";
  const std::int64_t app = listing["msi"]["app_id"];
  const std::string name = listing["msi"]["name"];
  // Quiet, as a store starts packages; the package's name (see
  // catalogue_installers.py).
  ASSERT_TRUE(test::dev_post("/__dev/touch",
                             json{{"app_id", app}, {"set", {{"exec_param", "/qn"}, {"app_name", name}}}}.dump()));
  BackendStore& store = start_store();
  const auto started = store.call("download_start_smart", json{{"appId", app}, {"needLaunch", true}}.dump());
  ASSERT_TRUE(started.ok) << started.body;
  ASSERT_TRUE(store.wait_for_record(app, [](const json& r) { return r["status"] == 3; })) << store.record(app);
  ASSERT_TRUE(test::wait_until(
      [&] {
        static_cast<void>(store.call("program_init"));
        const json program = store.program(name);
        return !program.is_null() && program["version"] == listing["msi"]["version"];
      },
      kInstallBound))
      << "the installer service did not install the package";
  // The store counts a program as the app's install only when its entry
  // names an executable; the entry Wine's installer service writes for the
  // package names none, so the row stays "not installed" and no error is
  // told, as for any such program.
  const json row = store.record(app);
  EXPECT_EQ(row["error"], "") << row.dump();
  EXPECT_NE(row["install_status"], 3) << row.dump();
}

TEST_F(BackendRoad, ASecondDownloadOfTheSameFileNameGetsANameOfItsOwn) {
  const std::int64_t first = 1003, second = 1004;
  for (auto app : {first, second}) {
    ASSERT_TRUE(test::dev_post("/__dev/touch", json{{"app_id", app}, {"set", {{"filename", "setup"}}}}.dump()));
  }
  BackendStore& store = start_store();
  for (auto app : {first, second}) {
    const auto started = store.call("download_start_smart", json{{"appId", app}, {"needLaunch", false}}.dump());
    ASSERT_TRUE(started.ok) << started.body;
    ASSERT_TRUE(store.wait_for_record(app, [](const json& r) { return r["status"] == 3; })) << store.record(app);
  }
  for (auto [app, file] : {std::pair{first, L"setup.exe"}, std::pair{second, L"setup (1004).exe"}}) {
    const json record = test::dev_get("/api/v1/apps/" + std::to_string(app))["data"];
    ASSERT_TRUE(fs::is_regular_file(downloads_ / file)) << "missing " << fs::path(file).string();
    EXPECT_EQ(file_md5(downloads_ / file), record["md5"]) << "the file of app " << app << " is not its own";
  }
}

TEST_F(BackendRoad, DeletingARunningDownloadRemovesItsOpenFile) {
  const std::int64_t app = 1006;
  ASSERT_TRUE(test::dev_post(
      "/__dev/fault",
      json{{"mode", "slow_body"}, {"path_prefix", "/download/1006/"}, {"chunk", 4096}, {"interval_ms", 100}}.dump()));
  BackendStore& store = start_store();
  ASSERT_TRUE(store.call("download_start_smart", json{{"appId", app}, {"needLaunch", false}}.dump()).ok);
  ASSERT_TRUE(store.wait_for_progress(app, [](const json& item) { return item["downloaded"] > 0; }));
  const auto deleted = store.call("download_del", json{{"appId", app}}.dump());
  ASSERT_TRUE(deleted.ok) << deleted.body;
  EXPECT_FALSE(store.events("download_delete").empty());
  // The worker held the file open; it is gone all the same once it let go.
  EXPECT_TRUE(test::wait_until([&] { return !test::only_file(downloads_); }, std::chrono::seconds(10)))
      << "left behind: " << test::only_file(downloads_).value_or(fs::path()).string();
  const auto listed = store.call("download_data");
  ASSERT_TRUE(listed.ok);
  EXPECT_EQ(json::parse(listed.body).size(), 0u) << listed.body;
}

TEST_F(BackendRoad, AStoreEndedMidDownloadResumesToAVerifiedFileWhenStartedAgain) {
  const std::int64_t app = 1007;
  // Larger than the transfer's file buffer, so a part is on disk when the
  // store is ended.
  ASSERT_TRUE(test::dev_post("/__dev/large_file", json{{"app_id", app}, {"size", 3 << 20}}.dump()));
  ASSERT_TRUE(test::dev_post(
      "/__dev/fault",
      json{{"mode", "slow_body"}, {"path_prefix", "/download/1007/"}, {"chunk", 65536}, {"interval_ms", 100}}.dump()));
  // Another process of the store, ended by TerminateProcess halfway.
  auto child = test::start_downloading_store(app, folder_.utf8(downloads_.filename()));
  ASSERT_TRUE(child) << "the downloading store did not start";
  const bool part_grew = test::wait_until(
      [&] {
        const auto part = test::only_file(downloads_);
        return part && part->extension() == L".tmp" && fs::file_size(*part) > 0;
      },
      std::chrono::seconds(30));
  TerminateProcess(child->get(), 9);
  WaitForSingleObject(child->get(), INFINITE);
  ASSERT_TRUE(part_grew) << "the first store never wrote its .tmp";
  const auto kept = fs::file_size(*test::only_file(downloads_));
  test::dev_delete("/__dev/fault");

  BackendStore& store = test::start_backend();
  // Start-up left the unfinished download paused.
  ASSERT_EQ(store.record(app)["status"], 2) << store.record(app).dump();
  ASSERT_TRUE(store.call("download_resume", json{{"appId", app}}.dump()).ok);
  ASSERT_TRUE(store.wait_for_record(app, [](const json& r) { return r["status"] == 3; })) << store.record(app);
  const json record = test::dev_get("/api/v1/apps/1007")["data"];
  const auto file = test::only_file(downloads_);
  ASSERT_TRUE(file && file->extension() == L".exe");
  EXPECT_EQ(file_md5(*file), record["md5"]);
  const json downloads = test::dev_get("/__dev/requests?path_prefix=/download/1007/");
  EXPECT_EQ(downloads.back()["range"], "bytes=" + std::to_string(kept) + "-") << downloads.dump();
}

}  // namespace
}  // namespace vemora

int wmain(int argc, wchar_t** argv) {
  // The store that another case ends halfway runs in a process of its own.
  if (argc == 4 && std::wstring(argv[1]) == L"--download-until-ended") {
    return vemora::test::download_until_ended(std::stoll(argv[2]), argv[3]);
  }
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  // The store's threads run until the process ends, as the program's do. A
  // case that failed midway may leave one blocked while it holds the loader
  // lock, and the exit that a return starts takes that lock first (on
  // Windows as under Wine), so it would wait for good: end it at once.
  std::fflush(nullptr);
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(result));
  return result;
}

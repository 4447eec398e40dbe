// Transfers against the development catalogue server: fresh and resumed
// downloads, the answers a resume can meet, broken connections, checks of
// the finished file, the slots and the shared limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "platform/md5.h"
#include "utils/download/dev_server.h"
#include "utils/download/download_manager_access.h"
#include "utils/download/eventually.h"
#include "utils/download/transfer_worker.h"

namespace vemora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class TransferTest : public testing::Test {
 protected:
  // Threads of a transfer may outlive a test by a moment; the manager is
  // never destroyed, as in the program. It stays reachable from `kept` so
  // the leak checker does not take it for a leak.
  static DownloadManager& new_manager() {
    static auto* kept = new std::vector<std::unique_ptr<DownloadManager>>();
    return *kept->emplace_back(std::make_unique<DownloadManager>(3, TransferLimits{5s, 3s}));
  }
  TransferTest() : manager(new_manager()) {
    std::string pattern = (fs::temp_directory_path() / "vemora-dl-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    dir = pattern;
  }
  ~TransferTest() override {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }

  struct App {
    std::string url;
    std::string md5;
    std::uint64_t size = 0;
    std::string bytes;
  };

  App app(std::int64_t id) {
    const auto record = server.record(id);
    App out{record["app_url"], record["md5"], record["size"], ""};
    out.bytes = server.bytes_of(out.url);
    server.dev("/__dev/reset", nlohmann::json::object());  // the log starts after this fetch
    return out;
  }

  std::future<DownloadOutcome> start(const std::string& key, const std::string& url, const std::string& path,
                                     const std::string& md5 = "", std::uint64_t size = 0) {
    return start_on(manager, key, url, path, md5, size);
  }
  std::future<DownloadOutcome> start_on(DownloadManager& on, const std::string& key, const std::string& url,
                                        const std::string& path, const std::string& md5, std::uint64_t size) {
    auto promise = std::make_shared<std::promise<DownloadOutcome>>();
    DownloadTask task;
    task.key = key;
    task.url = url;
    task.path = path;
    task.expected_md5 = md5;
    task.expected_size = size;
    task.on_finish = [promise](DownloadOutcome outcome) { promise->set_value(std::move(outcome)); };
    on.enqueue(std::move(task));
    return promise->get_future();
  }

  DownloadOutcome finish(std::future<DownloadOutcome> done, std::chrono::seconds limit = 30s) {
    if (done.wait_for(limit) != std::future_status::ready) {
      ADD_FAILURE() << "the transfer did not end";
      return {};
    }
    return done.get();
  }

  // Whether the task comes to run and to have taken `bytes` (its file on
  // disk lags behind the write buffer).
  bool comes_to_run(const std::string& key, std::uint64_t bytes = 1) {
    return test::eventually([&] {
      for (const auto& item : manager.progress_snapshot()) {
        if (item.key == key && item.state == TaskState::running && item.downloaded >= bytes) return true;
      }
      return false;
    });
  }

  DownloadOutcome run(const App& a, const std::string& path) { return finish(start("1", a.url, path, a.md5, a.size)); }

  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static void write(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

  std::string path(const std::string& name) { return (dir / name).string(); }

  std::vector<std::string> ranges_asked() {
    std::vector<std::string> out;
    for (const auto& entry : server.requests("/download/")) {
      out.push_back(entry["range"].is_null() ? "-" : entry["range"].get<std::string>());
    }
    return out;
  }

  // (Range, If-Range) of every installer request, "-" for none.
  std::vector<std::pair<std::string, std::string>> asked() {
    std::vector<std::pair<std::string, std::string>> out;
    const auto text = [](const nlohmann::json& v) { return v.is_null() ? std::string("-") : v.get<std::string>(); };
    for (const auto& entry : server.requests("/download/"))
      out.emplace_back(text(entry["range"]), text(entry["if_range"]));
    return out;
  }

  void fault(const nlohmann::json& mode) { server.dev("/__dev/fault", mode); }

  test::DevServer server;
  DownloadManager& manager;
  fs::path dir;
};

TEST_F(TransferTest, FreshDownloadIsStreamedWithoutRangeAndVerified) {
  const App a = app(1001);
  const std::string file = path("a.exe.tmp");
  const DownloadOutcome outcome = run(a, file);
  EXPECT_EQ(outcome.status, TransferStatus::completed) << outcome.error;
  EXPECT_EQ(md5_hex(read(file)), a.md5);
  EXPECT_EQ(ranges_asked(), std::vector<std::string>{"-"});
  EXPECT_TRUE(manager.progress_snapshot().empty());
}

// The transfer's rules, one row per case. A row's transfer continues a
// partial file: one that a first attempt left (its answer broken off after
// 70,000 bytes), or one laid by the row; the server then answers under the
// row's fault. The record gives the md5 or not, its size or not. The row
// says how the transfer ends, what stays on disk and what was asked
// (Range, If-Range; E is the installer's ETag). Whatever the server does,
// a completed file is one the server published whole.
TEST_F(TransferTest, TheRulesOfATransferDecideEachCase) {
  const App a = app(1002);
  const std::string n = std::to_string(a.bytes.size());
  const std::string etag = "\"" + a.md5 + "\"";
  const std::uint64_t beyond = a.bytes.size() + 300000;  // where an endless body gives up
  // The first bytes an endless body sends: the installer, then zeros.
  const auto served = [&](std::uint64_t bytes) {
    return (a.bytes + std::string(bytes > a.bytes.size() ? bytes - a.bytes.size() : 0, '\0')).substr(0, bytes);
  };
  enum class Kept { installer, removed, another_whole_publication, partial, first_bytes };
  struct Rule {
    const char* name;
    bool broken_first = false;
    bool restart = false;  // the resume runs in another manager, as after a restart
    std::string partial;   // without a first attempt
    nlohmann::json fault;
    bool md5 = true;
    bool size = true;
    TransferStatus status = TransferStatus::completed;
    std::string error;
    Kept kept = Kept::installer;
    std::vector<std::pair<std::string, std::string>> asked;
    std::uint64_t first_bytes = 0;  // Kept::first_bytes: how many of those served
  } rules[] = {
      // The first answer's validator goes with the partial file.
      {"a resume sends If-Range with the first answer's ETag",
       true,
       false,
       "",
       nullptr,
       true,
       true,
       TransferStatus::completed,
       "",
       Kept::installer,
       {{"-", "-"}, {"bytes=70000-", etag}}},
      {"also after a restart",
       true,
       true,
       "",
       nullptr,
       true,
       true,
       TransferStatus::completed,
       "",
       Kept::installer,
       {{"-", "-"}, {"bytes=70000-", etag}}},
      {"and without an md5",
       true,
       true,
       "",
       nullptr,
       false,
       true,
       TransferStatus::completed,
       "",
       Kept::installer,
       {{"-", "-"}, {"bytes=70000-", etag}}},
      // The file was replaced between the two requests.
      {"a changed file on resume, with md5",
       true,
       false,
       "",
       {{"mode", "replaced_file"}},
       true,
       true,
       TransferStatus::failed,
       "文件校验失败",
       Kept::removed,
       {{"-", "-"}, {"bytes=70000-", etag}}},
      {"a changed file on resume, without md5",
       true,
       false,
       "",
       {{"mode", "replaced_file"}},
       false,
       true,
       TransferStatus::completed,
       "",
       Kept::another_whole_publication,
       {{"-", "-"}, {"bytes=70000-", etag}}},
      {"a changed file whose range the server sends anyway",
       true,
       false,
       "",
       {{"mode", "replaced_file"}, {"honour_if_range", false}},
       false,
       true,
       TransferStatus::completed,
       "",
       Kept::another_whole_publication,
       {{"-", "-"}, {"bytes=70000-", etag}, {"-", "-"}}},
      // An answer shorter than the record's size.
      {"a short answer, without md5",
       false,
       false,
       "",
       {{"mode", "short_body"}, {"length", 200000}},
       false,
       true,
       TransferStatus::failed,
       "文件校验失败",
       Kept::removed,
       {{"-", "-"}}},
      {"a short answer, with md5",
       false,
       false,
       "",
       {{"mode", "short_body"}, {"length", 200000}},
       true,
       true,
       TransferStatus::failed,
       "文件校验失败",
       Kept::removed,
       {{"-", "-"}}},
      {"a short answer, the record without md5 or size",
       false,
       false,
       "",
       {{"mode", "short_body"}, {"length", 200000}},
       false,
       false,
       TransferStatus::completed,
       "",
       Kept::first_bytes,
       {{"-", "-"}},
       200000},
      // A body that never ends stops at the length it must have.
      {"an endless body without a length, with md5",
       false,
       false,
       "",
       {{"mode", "endless_body"}, {"max_bytes", beyond}},
       true,
       true,
       TransferStatus::failed,
       "网络错误",
       Kept::installer,
       {{"-", "-"}}},
      {"an endless body without a length, without md5",
       false,
       false,
       "",
       {{"mode", "endless_body"}, {"max_bytes", beyond}},
       false,
       true,
       TransferStatus::failed,
       "网络错误",
       Kept::installer,
       {{"-", "-"}}},
      {"an endless body with a length",
       false,
       false,
       "",
       {{"mode", "endless_body"}, {"max_bytes", beyond}, {"announce", true}},
       false,
       true,
       TransferStatus::completed,
       "",
       Kept::installer,
       {{"-", "-"}}},
      {"an endless body, the record without md5 or size",
       false,
       false,
       "",
       {{"mode", "endless_body"}, {"max_bytes", beyond}},
       false,
       false,
       TransferStatus::completed,
       "",
       Kept::first_bytes,
       {{"-", "-"}},
       beyond},
      // Earlier cases: a partial file without a validator.
      {"206 from the partial length",
       false,
       false,
       a.bytes.substr(0, 1000),
       nullptr,
       true,
       true,
       TransferStatus::completed,
       "",
       Kept::installer,
       {{"bytes=1000-", "-"}}},
      {"200 to a ranged request",
       false,
       false,
       std::string(1000, 'x'),
       {{"mode", "ignore_range"}},
       true,
       true,
       TransferStatus::completed,
       "",
       Kept::installer,
       {{"bytes=1000-", "-"}}},
      {"416 on a complete file",
       false,
       false,
       a.bytes,
       nullptr,
       true,
       true,
       TransferStatus::completed,
       "",
       Kept::installer,
       {{"bytes=" + n + "-", "-"}}},
      {"416 on a complete file, without md5",
       false,
       false,
       a.bytes,
       nullptr,
       false,
       true,
       TransferStatus::completed,
       "",
       Kept::installer,
       {{"bytes=" + n + "-", "-"}}},
      {"416 past the end",
       false,
       false,
       a.bytes + "junk",
       nullptr,
       true,
       true,
       TransferStatus::completed,
       "",
       Kept::installer,
       {{"bytes=" + std::to_string(a.bytes.size() + 4) + "-", "-"}, {"-", "-"}}},
      {"a resume answered 404",
       false,
       false,
       a.bytes.substr(0, 500),
       {{"mode", "html_404"}},
       true,
       true,
       TransferStatus::failed,
       "网络错误",
       Kept::partial,
       {{"bytes=500-", "-"}}},
  };
  for (const Rule& r : rules) {
    SCOPED_TRACE(r.name);
    server.dev("/__dev/reset", nlohmann::json::object());
    const std::string file = path("rule.exe.tmp");
    const std::string validator = file + ".validator";
    fs::remove(file);
    fs::remove(validator);
    const std::string md5 = r.md5 ? a.md5 : "";
    const std::uint64_t size = r.size ? a.size : 0;
    if (r.broken_first) {
      fault({{"mode", "drop_mid_body"}, {"path_prefix", "/download/"}, {"after_bytes", 70000}, {"count", 1}});
      EXPECT_EQ(finish(start("1", a.url, file, md5, size)).error, "error decoding response body");
      EXPECT_EQ(read(validator), etag);
    } else {
      write(file, r.partial);
    }
    if (!r.fault.is_null()) {
      nlohmann::json f = r.fault;
      f["path_prefix"] = "/download/";
      fault(f);
    }
    DownloadManager& on = r.restart ? new_manager() : manager;
    const DownloadOutcome outcome = finish(start_on(on, "1", a.url, file, md5, size));
    EXPECT_EQ(outcome.status, r.status) << outcome.error;
    EXPECT_EQ(outcome.error, r.error);
    const auto log = server.requests("/download/");
    switch (r.kept) {
      case Kept::installer: EXPECT_TRUE(read(file) == a.bytes) << read(file).size(); break;
      case Kept::removed: EXPECT_FALSE(fs::exists(file)); break;
      case Kept::partial: EXPECT_EQ(read(file), r.partial); break;
      case Kept::first_bytes: EXPECT_TRUE(read(file) == served(r.first_bytes)) << read(file).size(); break;
      case Kept::another_whole_publication:
        ASSERT_FALSE(log.empty());
        EXPECT_NE(read(file), a.bytes);
        EXPECT_EQ("\"" + md5_hex(read(file)) + "\"", log.back()["etag"]);  // all of what the last answer served
        EXPECT_EQ(log.back()["status"], 200);
        break;
    }
    if (outcome.status == TransferStatus::completed || !fs::exists(file)) {
      EXPECT_FALSE(fs::exists(validator));  // it goes with the partial file
    }
    EXPECT_EQ(asked(), r.asked);
  }
}

// A partial file of another file (its validator is not the server's): the
// server answers the whole file, which takes the place of the partial one
// and leaves its own validator beside it from its first byte on.
TEST_F(TransferTest, AFileStartedAgainKeepsItsOwnValidator) {
  const App a = app(1010);
  const std::string file = path("again.exe.tmp");
  write(file, std::string(1000, 'x'));
  write(file + ".validator", "\"an older file\"");
  fault({{"mode", "slow_body"}, {"path_prefix", "/download/"}, {"chunk", 1024}, {"interval_ms", 50}});
  auto done = start("10", a.url, file, a.md5, a.size);
  ASSERT_TRUE(comes_to_run("10", 2048));
  EXPECT_EQ(read(file + ".validator"), "\"" + a.md5 + "\"");
  EXPECT_TRUE(manager.cancel_and_wait("10", 5000ms));
  EXPECT_EQ(finish(std::move(done)).status, TransferStatus::cancelled);
  EXPECT_EQ(read(file).substr(0, 2048), a.bytes.substr(0, 2048));
  EXPECT_EQ(asked(), (std::vector<std::pair<std::string, std::string>>{{"bytes=1000-", "\"an older file\""}}));
}

TEST_F(TransferTest, RefusedStatusesFailAsNetworkErrorsAndWriteNothing) {
  const App a = app(1003);
  const nlohmann::json faults[] = {
      {{"mode", "html_404"}},
      {{"mode", "html_502"}},
      {{"mode", "raw_body"}, {"status", 500}, {"body", "internal error"}},
      {{"mode", "raw_body"}, {"status", 410}, {"body", "gone"}},
      {{"mode", "wrong_range"}, {"first", 100}},  // a 206 from another byte than the one asked
  };
  for (const auto& mode : faults) {
    SCOPED_TRACE(mode.dump());
    server.dev("/__dev/reset", nlohmann::json::object());
    fault(mode);
    for (const std::string& partial : {std::string(), a.bytes.substr(0, 500)}) {
      const std::string file = path("s.exe.tmp");
      write(file, partial);
      const DownloadOutcome outcome = run(a, file);
      EXPECT_EQ(outcome.status, TransferStatus::failed);
      EXPECT_EQ(outcome.error, "网络错误");
      // A 404 (or 410) says the file is not there: a resume of an old
      // address then takes the catalogue's current record.
      const bool gone = mode["mode"] == "html_404" || mode.value("status", 0) == 410;
      EXPECT_EQ(outcome.kind, gone ? FailureKind::gone : FailureKind::network);
      EXPECT_EQ(read(file), partial);  // the error page never lands in the installer
    }
  }
}

TEST_F(TransferTest, DroppedConnectionKeepsTheBytesAndTheNextRunResumes) {
  const App a = app(1004);
  fault({{"mode", "drop_mid_body"}, {"path_prefix", "/download/"}, {"after_bytes", 70000}, {"count", 1}});
  const std::string file = path("d.exe.tmp");
  const DownloadOutcome broken = run(a, file);
  EXPECT_EQ(broken.status, TransferStatus::failed);
  EXPECT_EQ(broken.error, "error decoding response body");
  EXPECT_EQ(read(file).size(), 70000u);
  const DownloadOutcome resumed = run(a, file);
  EXPECT_EQ(resumed.status, TransferStatus::completed) << resumed.error;
  EXPECT_EQ(md5_hex(read(file)), a.md5);
  EXPECT_EQ(ranges_asked(), (std::vector<std::string>{"-", "bytes=70000-"}));
}

TEST_F(TransferTest, AFileThatFailsItsCheckIsRemoved) {
  const App a = app(1005);
  struct Case {
    const char* name;
    std::string md5;
    std::string partial;
  } cases[] = {
      {"another md5", std::string(32, '0'), ""},
      {"a partial file of other bytes", a.md5, std::string(1000, 'y')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = path("m.exe.tmp");
    write(file, c.partial);
    const DownloadOutcome outcome = finish(start("1", a.url, file, c.md5, a.size));
    EXPECT_EQ(outcome.status, TransferStatus::failed);
    EXPECT_EQ(outcome.error, "文件校验失败");
    EXPECT_FALSE(fs::exists(file));
  }
  // Upper-case hexadecimal is the same digest.
  std::string upper = a.md5;
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  EXPECT_EQ(finish(start("1", a.url, path("u.exe.tmp"), upper)).status, TransferStatus::completed);
}

TEST_F(TransferTest, AddressAndFileFailures) {
  const App a = app(1006);
  // An address that is no URL fails with the URL parser's words, before a file is made.
  const std::pair<const char*, const char*> unparsable[] = {
      {"", "relative URL without a base"},
      {"http://", "empty host"},
      {"http://user@/x.exe", "empty host"},
      {"http://127.0.0.1:99999/x.exe", "invalid port number"},
      {"http://127.0.0.1:8x/x.exe", "invalid port number"},
  };
  for (const auto& [url, text] : unparsable) {
    const DownloadOutcome failed = finish(start("1", url, path("e.exe.tmp")));
    EXPECT_EQ(failed.status, TransferStatus::failed) << url;
    EXPECT_EQ(failed.error, text) << url;
    EXPECT_FALSE(fs::exists(path("e.exe.tmp"))) << url;
  }

  const DownloadOutcome ftp = finish(start("1", "ftp://127.0.0.1/x.exe", path("f.exe.tmp")));
  EXPECT_EQ(ftp.error, "builder error for url (ftp://127.0.0.1/x.exe)");

  const DownloadOutcome missing = finish(start("1", a.url, path("no-such-folder/x.exe.tmp")));
  EXPECT_EQ(missing.status, TransferStatus::failed);
  EXPECT_EQ(missing.kind, FailureKind::path_missing);
  EXPECT_NE(missing.error.find(" (os error 2)"), std::string::npos) << missing.error;

  const std::string closed = "http://127.0.0.1:9/x.exe";  // nothing listens on the discard port
  EXPECT_EQ(finish(start("1", closed, path("c.exe.tmp"))).error, "error sending request for url (" + closed + ")");
}

// The download folder deleted mid-transfer: the open file would take every
// byte into a file without a name; the transfer ends as a missing path.
TEST_F(TransferTest, ADeletedDownloadFolderEndsTheTransferAsAMissingPath) {
  const App a = app(1009);
  fault({{"mode", "slow_body"}, {"path_prefix", "/download/"}, {"chunk", 1024}, {"interval_ms", 50}});
  fs::create_directories(dir / "folder");
  auto done = start("9", a.url, (dir / "folder" / "x.exe.tmp").string(), a.md5, a.size);
  ASSERT_TRUE(comes_to_run("9", 2048));
  fs::remove_all(dir / "folder");
  const DownloadOutcome outcome = finish(std::move(done));
  EXPECT_EQ(outcome.status, TransferStatus::failed);
  EXPECT_EQ(outcome.kind, FailureKind::path_missing);
  EXPECT_NE(outcome.error.find(" (os error 2)"), std::string::npos) << outcome.error;
  EXPECT_LT(server.requests("/download/").size(), 2u);  // not fetched again into nowhere
}

TEST_F(TransferTest, ThreeSlotsRunAndTheFourthWaitsInTheQueue) {
  fault({{"mode", "slow_body"}, {"path_prefix", "/download/"}, {"chunk", 2048}, {"interval_ms", 50}});
  std::vector<std::future<DownloadOutcome>> done;
  for (int i = 0; i < 4; ++i) {
    const auto record = server.record(1010 + i);
    done.push_back(start(std::to_string(1010 + i), record["app_url"], path("q" + std::to_string(i) + ".exe.tmp")));
  }
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(comes_to_run(std::to_string(1010 + i))) << "task " << i;
  // Until the dispatcher has found every slot taken, a task still queued may
  // only not have been taken yet.
  ASSERT_TRUE(test::eventually([&] { return DownloadManagerTestAccess::slot_waits(manager) > 0; }));
  auto snapshot = manager.progress_snapshot();
  ASSERT_EQ(snapshot.size(), 4u);
  EXPECT_EQ(snapshot[0].key, "1013");
  EXPECT_EQ(snapshot[0].state, TaskState::queued);
  for (int i = 1; i < 4; ++i) EXPECT_EQ(snapshot[i].state, TaskState::running);
  EXPECT_GT(snapshot[1].downloaded, 0u);

  // Cancelling a running transfer frees its slot for the queued one.
  const auto began = std::chrono::steady_clock::now();
  manager.cancel("1010");
  EXPECT_EQ(finish(std::move(done[0])).status, TransferStatus::cancelled);
  EXPECT_LT(std::chrono::steady_clock::now() - began, 1500ms);
  ASSERT_TRUE(comes_to_run("1013", 0)) << "the queued one never took the freed slot";
  snapshot = manager.progress_snapshot();
  ASSERT_EQ(snapshot.size(), 3u);
  for (const auto& item : snapshot) EXPECT_EQ(item.state, TaskState::running);
  const std::string keys[] = {"1011", "1012", "1013"};
  EXPECT_TRUE(manager.cancel_all_and_wait(keys, 5000ms));
  for (int i = 1; i < 4; ++i) EXPECT_EQ(finish(std::move(done[i])).status, TransferStatus::cancelled);
}

TEST_F(TransferTest, CancelStopsATransferBlockedInARead) {
  const App a = app(1007);
  fault({{"mode", "slow_body"}, {"path_prefix", "/download/"}, {"chunk", 100}, {"interval_ms", 20000}});
  auto done = start("7", a.url, path("b.exe.tmp"));
  ASSERT_TRUE(comes_to_run("7", 100));  // the first chunk; the next comes in 20 s
  const auto began = std::chrono::steady_clock::now();
  EXPECT_TRUE(manager.cancel_and_wait("7", 5000ms));
  EXPECT_LT(std::chrono::steady_clock::now() - began, 2000ms);
  EXPECT_EQ(finish(std::move(done)).status, TransferStatus::cancelled);
  EXPECT_EQ(read(path("b.exe.tmp")).size(), 100u);  // a cancel keeps the bytes for a resume
}

TEST_F(TransferTest, AWorkerThatOutlivesTheCancelWaitDeletesItsFileOnItsWayOut) {
  const App a = app(1031);
  fault({{"mode", "slow_body"}, {"path_prefix", "/download/"}, {"chunk", 100}, {"interval_ms", 300}});
  const std::string file = path("w.exe.tmp");
  auto done = start("31", a.url, file);
  ASSERT_TRUE(comes_to_run("31"));
  ASSERT_TRUE(fs::exists(file));
  ASSERT_TRUE(fs::exists(file + ".validator"));
  EXPECT_FALSE(manager.cancel_and_wait("31", 1ms));  // gone before the worker noticed
  EXPECT_EQ(finish(std::move(done)).status, TransferStatus::cancelled);
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(fs::exists(file + ".validator"));
}

TEST_F(TransferTest, AStalledReadFailsAfterTheReadLimit) {
  const App a = app(1008);
  fault({{"mode", "slow_body"}, {"path_prefix", "/download/"}, {"chunk", 100}, {"interval_ms", 20000}});
  const DownloadOutcome outcome = finish(start("8", a.url, path("t.exe.tmp")));
  EXPECT_EQ(outcome.status, TransferStatus::failed);
  EXPECT_EQ(outcome.error, "error decoding response body");
}

TEST_F(TransferTest, ANewTaskOfAKeyWaitsUntilItsOldWorkerHasGone) {
  const App a = app(1009);
  fault({{"mode", "slow_body"}, {"path_prefix", "/download/"}, {"chunk", 1000}, {"interval_ms", 100}, {"count", 1}});
  const std::string file = path("k.exe.tmp");
  auto first = start("9", a.url, file, a.md5);
  ASSERT_TRUE(comes_to_run("9"));
  manager.cancel("9");
  auto second = start("9", a.url, file, a.md5);  // the same file: it may not be written twice at once
  EXPECT_EQ(finish(std::move(first)).status, TransferStatus::cancelled);
  const DownloadOutcome outcome = finish(std::move(second));
  EXPECT_EQ(outcome.status, TransferStatus::completed) << outcome.error;
  EXPECT_EQ(md5_hex(read(file)), a.md5);
}

TEST_F(TransferTest, WithALimitSetANewcomerBesideSaturatedTransfersIsNotStarved) {
  constexpr std::uint64_t kLimit = 1024 * 1024;
  manager.set_speed_limit(kLimit);
  std::vector<std::future<DownloadOutcome>> done;
  auto begin = [&](int i) {
    const auto record = server.dev("/__dev/large_file", {{"app_id", 1020 + i}, {"size", 32 << 20}});
    done.push_back(start(std::to_string(1020 + i), record["app_url"], path("l" + std::to_string(i) + ".exe.tmp")));
  };
  const auto started = std::chrono::steady_clock::now();
  for (int i = 0; i < 3; ++i) begin(i);
  std::this_thread::sleep_for(2500ms);
  DownloadManagerTestAccess::add_slot(manager);  // a fourth slot, so the newcomer runs beside the three
  begin(3);
  auto newcomer = [&]() -> std::optional<TaskProgress> {
    for (const auto& item : manager.progress_snapshot()) {
      if (item.key == "1023" && item.state == TaskState::running) return item;
    }
    return std::nullopt;
  };
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!newcomer() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
  ASSERT_TRUE(newcomer()) << "the newcomer never started";
  // From its start it has 3 s to reach a quarter of an equal share.
  deadline = std::chrono::steady_clock::now() + 3s;
  std::uint64_t best = 0;
  while (std::chrono::steady_clock::now() < deadline && best < kLimit / 4 / 4) {
    if (auto item = newcomer()) best = std::max(best, item->speed);
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_GE(best, kLimit / 4 / 4) << "a quarter of an equal share";
  std::uint64_t all = 0;
  for (const auto& item : manager.progress_snapshot()) all += item.downloaded;
  // Every transfer may take one window's share ahead of the clock.
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_LE(static_cast<double>(all), kLimit * (seconds + 2)) << seconds << " s under the limit";
  const std::string keys[] = {"1020", "1021", "1022", "1023"};
  EXPECT_TRUE(manager.cancel_all_and_wait(keys, 5000ms));
  for (auto& d : done) EXPECT_EQ(finish(std::move(d)).status, TransferStatus::cancelled);
}

TEST_F(TransferTest, CancelWakesATransferHeldByTheLimit) {
  const App a = app(1030);
  manager.set_speed_limit(20000);
  auto done = start("30", a.url, path("h.exe.tmp"));
  ASSERT_TRUE(comes_to_run("30"));  // from its first bytes the limit holds it
  const auto began = std::chrono::steady_clock::now();
  manager.cancel("30");
  EXPECT_EQ(finish(std::move(done)).status, TransferStatus::cancelled);
  EXPECT_LT(std::chrono::steady_clock::now() - began, 500ms);
  const auto written = read(path("h.exe.tmp")).size();
  EXPECT_GT(written, 0u);
  EXPECT_LT(written, a.bytes.size());
}

}  // namespace
}  // namespace vemora

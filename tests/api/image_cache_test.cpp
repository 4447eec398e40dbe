#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "api/http_client.h"
#include "api/image_cache.h"
#include "api/loopback_server.h"
#include "api/refresh_tracker.h"
#include "entities/setting.h"
#include "fakes/call.h"
#include "fakes/fake_shell.h"
#include "platform/md5.h"
#include "support/runtime.h"
#include "utils/database/schema.h"
#include "utils/database/temp_data_home.h"

namespace vemora {
namespace {

using platform::SchemeRequest;
using platform::SchemeResponse;
using test::LoopbackServer;
using test::RawReply;
using test::SeenRequest;
using Headers = std::vector<std::pair<std::string, std::string>>;

// An image straight from the network has this one header, while one read from a file also has
// Cache-Control and ETag. Comparing with this value therefore shows where an answer came from.
const Headers kFirstAnswer = {{"Access-Control-Allow-Origin", "*"}};

std::string text(const SchemeResponse& r) { return std::string(r.body.begin(), r.body.end()); }

class ImageCache : public testing::Test {
 protected:
  // The path prefix selects the reply. An ordinary image echoes its whole target, so a body such
  // as "PNG/img/a.png?w=64" proves which URL was fetched, query included.
  ImageCache()
      : server([](const SeenRequest& r) {
          if (r.target.rfind("/missing", 0) == 0) return RawReply::http(404, "<html>404</html>", "text/html");
          if (r.target.rfind("/broken", 0) == 0) return RawReply::http(500, "oops", "text/plain");
          // Redirect and not-modified answers without a place to go: passed on, never a picture.
          if (r.target.rfind("/moved", 0) == 0) return RawReply::http(301, "moved", "text/plain");
          if (r.target.rfind("/unchanged", 0) == 0) return RawReply::http(304, "", "image/png");
          return RawReply::http(200, "PNG" + r.target, "image/png");
        }) {}
  // Pending cache writes must not recreate the removed data folder.
  ~ImageCache() override { EXPECT_TRUE(wait_for_refreshes(std::chrono::seconds(30))); }

  // Expects one callback before serve_cached_image returns: the lambda refers to locals of this
  // function, and the count catches a missing or a repeated answer.
  SchemeResponse serve(const std::string& path_and_query) {
    SchemeResponse answer;
    int answers = 0;
    serve_cached_image(
        SchemeRequest{"app://localhost" + path_and_query, path_and_query},
        [&](SchemeResponse r) {
          answer = std::move(r);
          ++answers;
        },
        cache_dir);
    EXPECT_EQ(answers, 1);
    return answer;
  }

  // The hash covers the full URL with its query, so two sizes of one picture get separate files.
  std::filesystem::path file_for(const std::string& remote) { return cache_dir / md5_hex(remote); }

  // The write runs as a detached task; wait until it has renamed its file.
  bool wait_for_file(const std::filesystem::path& file) {
    return wait_for_refreshes(std::chrono::seconds(30)) && std::filesystem::is_regular_file(file);
  }

  std::vector<std::string> cache_names() {
    std::vector<std::string> names;
    // Iterating a folder that does not exist would throw; before the first write, that simply
    // means no names.
    if (!std::filesystem::exists(cache_dir)) return names;
    for (const auto& entry : std::filesystem::directory_iterator(cache_dir)) names.push_back(entry.path().filename());
    return names;
  }

  test::TempDataHome home;
  // Built from home, so home must be declared first. The destructor body runs before any member is
  // destroyed, which keeps folder and server alive while pending writes finish.
  std::filesystem::path cache_dir = home.root() / "cache";
  LoopbackServer server;
};

TEST_F(ImageCache, ShortPathsAnswerNothing) {
  // With nothing after the slash there is no remote URL. The answer is an empty 200 without even
  // the cross-origin header, and no request goes out.
  for (const char* path : {"", "/"}) {
    const auto r = serve(path);
    EXPECT_EQ(r.status, 200);
    EXPECT_TRUE(r.headers.empty());
    EXPECT_TRUE(r.body.empty());
  }
  EXPECT_TRUE(server.requests().empty());
  EXPECT_TRUE(cache_names().empty());
}

TEST_F(ImageCache, MissFetchesThenHitAnswersFromTheFile) {
  const std::string remote = server.base() + "/img/a.png?w=64";
  const auto first = serve("/" + remote);
  EXPECT_EQ(first.status, 200);
  EXPECT_EQ(first.headers, kFirstAnswer);
  EXPECT_EQ(text(first), "PNG/img/a.png?w=64");
  ASSERT_TRUE(wait_for_file(file_for(remote)));
  EXPECT_EQ(cache_names(), std::vector<std::string>{md5_hex(remote)});  // no temporary file left

  const auto second = serve("/" + remote);
  EXPECT_EQ(second.status, 200);
  EXPECT_EQ(second.headers, (Headers{{"Access-Control-Allow-Origin", "*"},
                                     {"Cache-Control", "public, max-age=86400, immutable"},
                                     {"ETag", md5_hex(remote)}}));
  EXPECT_EQ(text(second), "PNG/img/a.png?w=64");
  // Still one request, so the second answer did not ask the host again.
  EXPECT_EQ(server.requests().size(), 1u);

  // Another query is another file; a deleted file is fetched again.
  (void)serve(std::string("/").append(server.base()).append("/img/a.png?w=128"));
  std::filesystem::remove(file_for(remote));
  EXPECT_EQ(serve("/" + remote).headers, kFirstAnswer);
  // Three requests in all: the first fetch, the other query, and the refetch after the file was
  // deleted.
  EXPECT_EQ(server.requests().size(), 3u);
}

TEST_F(ImageCache, ErrorPagesPassThroughButAreNotCached) {
  const char* paths[] = {"/missing.png", "/broken.png", "/moved.png", "/unchanged.png"};
  for (const char* path : paths) {
    const std::string remote = server.base() + path;
    const auto r = serve("/" + remote);
    // The host's own status is not passed on: its error page arrives as a 200.
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.headers, kFirstAnswer);
    // A write, were one started, would have to finish before the next look.
    ASSERT_TRUE(wait_for_refreshes(std::chrono::seconds(30)));
    EXPECT_EQ(serve("/" + remote).headers, kFirstAnswer);  // fetched again, never from a file
  }
  ASSERT_TRUE(wait_for_refreshes(std::chrono::seconds(30)));
  // Four paths asked twice make eight requests; a lower number would mean that an error page had
  // been kept.
  EXPECT_EQ(server.requests().size(), 2 * std::size(paths));
  EXPECT_TRUE(cache_names().empty());
}

TEST_F(ImageCache, FetchFailuresAnswer500WithTheErrorText) {
  std::string gone;
  {
    // Leaving the block stops this server, which leaves an address where a connection is refused.
    LoopbackServer temporary([](const SeenRequest&) { return RawReply::http(200, ""); });
    gone = temporary.base();
  }
  struct Case {
    std::string remote;
    std::string body;
  } cases[] = {
      {gone + "/x.png", "error sending request for url (" + gone + "/x.png)"},
      {"file:///etc/passwd", "builder error for url (file:///etc/passwd)"},
      {"relative/x.png", "builder error"},
      {"http://", "builder error"},
  };
  for (const auto& c : cases) {
    const auto r = serve("/" + c.remote);
    // A fetch that brings no HTTP answer at all is a 500 with the error as its body, unlike an
    // error page from the host.
    EXPECT_EQ(r.status, 500) << c.remote;
    EXPECT_TRUE(r.headers.empty()) << c.remote;
    EXPECT_EQ(text(r), c.body);
  }
  ASSERT_TRUE(wait_for_refreshes(std::chrono::seconds(30)));
  EXPECT_TRUE(cache_names().empty());
}

TEST_F(ImageCache, ADirectoryWithTheCacheNameIsNotRead) {
  const std::string remote = server.base() + "/d.png";
  // A directory under the cache name exists but is no regular file, so it counts as a miss and the
  // picture comes from the host.
  std::filesystem::create_directories(file_for(remote));
  const auto r = serve("/" + remote);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.headers, kFirstAnswer);
  EXPECT_EQ(text(r), "PNG/d.png");
}

// A cache file the disk refuses (here: past a file size limit of a few
// bytes) costs the copy, never the image.
TEST_F(ImageCache, AnImageTheDiskRefusesIsAnsweredAndLeavesNoFile) {
  const std::string remote = server.base() + "/img/refused.png";
  // Exceeding the file size limit raises SIGXFSZ, which by default ends the process. Ignored, it
  // lets the write fail with an ordinary error that the cache can handle.
  struct sigaction ignore = {}, before = {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &before), 0);
  rlimit normal = {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &normal), 0);
  rlimit tiny = normal;
  // Four bytes are fewer than the 19 of this picture. Only the soft limit is lowered, so it can be
  // raised again without privileges.
  tiny.rlim_cur = 4;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
  const auto r = serve("/" + remote);
  ::setrlimit(RLIMIT_FSIZE, &normal);
  ::sigaction(SIGXFSZ, &before, nullptr);
  // Checks start after limit and signal action are restored, because both apply to the whole
  // process, including test output written to a file.
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.headers, kFirstAnswer);
  EXPECT_EQ(text(r), "PNG/img/refused.png");
  EXPECT_TRUE(wait_for_refreshes(std::chrono::seconds(30)));
  EXPECT_TRUE(cache_names().empty());
}

TEST_F(ImageCache, HandlerAnswersFromATaskOfItsOwn) {
  auto handler = image_scheme_handler_in(cache_dir);
  // The handler answers from another thread, so the result comes through a promise, and the
  // bounded wait turns a lost answer into a failure instead of a hang.
  std::promise<SchemeResponse> answered;
  const std::string path = std::string("/").append(server.base()).append("/h.png");
  handler(SchemeRequest{"app://localhost" + path, path}, [&](SchemeResponse r) { answered.set_value(std::move(r)); });
  auto future = answered.get_future();
  ASSERT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(text(future.get()), "PNG/h.png");
  EXPECT_TRUE(wait_for_file(file_for(server.base() + "/h.png")));
}

TEST_F(ImageCache, ImagesAnswerWhileEveryRuntimeWorkerIsBusy) {
  // Hold every runtime worker, as slow catalogue commands would.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // One blocked task per worker leaves the runtime no thread to run anything else.
  for (unsigned i = 0; i < runtime_worker_count(); ++i) spawn([released] { released.wait(); });
  std::promise<SchemeResponse> answered;
  const std::string path = std::string("/").append(server.base()).append("/busy.png");
  image_scheme_handler_in(cache_dir)(SchemeRequest{"app://localhost" + path, path},
                                     [&](SchemeResponse r) { answered.set_value(std::move(r)); });
  auto future = answered.get_future();
  // Read while the workers are still held. Releasing them first would let an image that needs one
  // of them pass as well.
  const bool ready = future.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  release.set_value();
  ASSERT_TRUE(ready);
  EXPECT_EQ(text(future.get()), "PNG/busy.png");
}

// Past 20 MiB the fetch fails with the size text, and the streamed part
// of the body leaves no file behind.
TEST_F(ImageCache, AnImagePastTheCapFailsAndLeavesNoFile) {
  // One byte past the cap, 20971521 bytes. The reply below announces no length, so the excess is
  // noticed only after much of the body has been streamed.
  const std::string huge(20 * kMiB + 1, 'p');
  server.set_handler([&](const SeenRequest&) {
    return RawReply{"HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\n\r\n" + huge};
  });
  const auto r = serve("/" + server.base() + "/huge.png");
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(text(r), "error decoding response body (larger than 20 MiB)");
  // Looked at without waiting, so the partial file must be gone by the time the error is answered.
  EXPECT_TRUE(cache_names().empty());
}

TEST_F(ImageCache, LeftoversOfAnEndedProcessGoBeforeTheFirstAnswer) {
  std::filesystem::create_directories(cache_dir);
  const std::string kept = md5_hex("http://example/kept.png");
  // The suffix after the hash marks an unfinished file. One leftover shares its hash with the
  // finished picture, so cleaning must go by the suffix and leave the plain name alone.
  for (const std::string& name : {kept, kept + ".part-1234-0", md5_hex("x") + ".part-99-7"}) {
    std::ofstream(cache_dir / name) << "bytes";
  }
  auto handler = image_scheme_handler_in(cache_dir);
  std::promise<SchemeResponse> answered;
  const std::string path = "/" + server.base() + "/first.png";
  handler(SchemeRequest{"app://localhost" + path, path}, [&](SchemeResponse r) { answered.set_value(std::move(r)); });
  auto future = answered.get_future();
  ASSERT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  // Listed as soon as the answer is in: by then the leftovers must be gone and the new picture
  // must have its final name.
  auto names = cache_names();
  // Directory order is unspecified, so both lists are sorted before they are compared.
  std::sort(names.begin(), names.end());
  std::vector<std::string> expected{kept, md5_hex(server.base() + "/first.png")};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);
}

// More stalled pictures than the network pool has workers: every image
// worker is held, and still a catalogue task runs and the folder dialog,
// which waits on the user apart from both, opens and answers.
TEST_F(ImageCache, StalledImageHostsHoldBackNeitherTheCatalogueNorTheFolderDialog) {
  {
    // The folder command works on the settings table, so it is created with one row first. The
    // connection closes with this block.
    auto store = test::open_store();
    ASSERT_TRUE(db::create_table_for_entity(store, setting_model()));
    ASSERT_TRUE(db::insert(store, SettingRow{1, "/downloads", 0, 1024}));
  }
  std::mutex mutex;
  std::condition_variable arrived;
  unsigned stalled = 0;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  server.set_handler([&](const SeenRequest&) {
    {
      // The lock covers the count alone. Held during the wait below, it would stop the other
      // requests from being counted.
      std::lock_guard lock(mutex);
      ++stalled;
    }
    arrived.notify_all();
    released.wait();
    return RawReply::http(200, "late", "image/png");
  });
  auto handler = image_scheme_handler_in(cache_dir);
  std::atomic<unsigned> answers{0};
  const unsigned pictures = kNetworkWorkers + 8;
  for (unsigned i = 0; i < pictures; ++i) {
    const std::string path = "/" + server.base() + "/stall/" + std::to_string(i) + ".png";
    // The callback counts into a local variable, so the test may not return before every picture
    // has answered; the loop at its end sees to that.
    handler(SchemeRequest{"app://localhost" + path, path}, [&](SchemeResponse) { ++answers; });
  }
  bool all_held = false;
  {
    std::unique_lock lock(mutex);
    // Waits for as many requests as there are image workers, not for all pictures: the others stay
    // queued until a worker is free.
    all_held = arrived.wait_for(lock, std::chrono::seconds(30), [&] { return stalled >= kImageWorkers; });
  }
  // The task answers how many pictures had answered when it ran: none, not
  // one whose time bound freed a worker the catalogue waited for.
  std::promise<unsigned> catalogue_ran;
  spawn_network([&] { catalogue_ran.set_value(answers.load()); });
  // This check and the dialog call both run before release, while the hosts still stall.
  // Afterwards they would prove nothing.
  auto ran = catalogue_ran.get_future();
  const bool catalogue_answered = ran.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  test::FakeShell shell;
  shell.folder_answer = "/chosen";
  const auto reply = test::call_command(shell, "setting_choose_dir");
  release.set_value();
  // From here on failures are recorded with EXPECT, because an ASSERT would return past the final
  // loop while callbacks still refer to locals.
  EXPECT_TRUE(all_held);
  EXPECT_TRUE(catalogue_answered);
  // get() would block if the task had not run, so it is called only when the wait succeeded.
  if (catalogue_answered) EXPECT_EQ(ran.get(), 0u) << "the catalogue task waited for a stalled picture";
  EXPECT_TRUE(reply.ok) << reply.body;
  // The reply body is JSON text, so the chosen path arrives with its quotes.
  EXPECT_EQ(reply.body, "\"/chosen\"");
  while (answers < pictures) std::this_thread::yield();
}

}  // namespace
}  // namespace vemora

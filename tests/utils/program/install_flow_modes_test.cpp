// The development catalogue's installers, run for real: each mode through
// the helper, the registry stand-in and the scan, with the row and the
// "install_error" payload it ends with.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "entities/download_store.h"
#include "fakes/call.h"
#include "fakes/fake_shell.h"
#include "utils/database/init_database.h"
#include "platform/temp_machine.h"
#include "scoped_env.h"
#include "utils/database/temp_data_home.h"
#include "utils/program/install_flow.h"
#include "utils/program/install_guard.h"
#include "utils/program/neighbours_recorder.h"
#include "utils/program/process_wait.h"

namespace vemora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs generated installers and scripted uninstallers as real processes against a machine
// directory under a temporary home. A test writes an installer file, stores its download row, then
// starts install_app directly or dispatches the page's command, and reads the outcome back from
// the store. Installers and uninstallers that wait are steered by files on the simulated C drive:
// creating vemora-release-app<id> lets that run finish. The environment variable
// VEMORA_MACHINE_ROOT selects the machine, so it has to be set before anything is run.
class InstallerModesTest : public testing::Test {
 protected:
  // A fatal failure here makes the test framework skip the test body, so no installer runs without
  // a working database.
  void SetUp() override {
    machine_ = home_.root() / "machine";
    fs::create_directories(machine_);
    env_.set("VEMORA_MACHINE_ROOT", machine_.string());
    ASSERT_TRUE(db::init_database());
    folder_ = home_.root() / "downloads";
    fs::create_directories(folder_);
  }

  // The catalogue's installer for one app, as the server makes it.
  std::string installer(std::int64_t app_id, int index, const std::string& name, const std::string& mode,
                        const std::string& file = "") {
    std::string script = std::string(VEMORA_SOURCE_DIR) + "/tools/catalogue/installers.py";
    // The command goes through a shell, and names such as "模式 plain" hold a blank, hence the
    // quoting. The version 3.1.4 has to agree with version_name in store_row, because the flow
    // looks for an entry of the right version.
    std::string command = test::shell_quote(VEMORA_PYTHON) + " " + test::shell_quote(script) + " " +
                          std::to_string(app_id) + " " + std::to_string(index) + " " + test::shell_quote(name) +
                          " 3.1.4 " + test::shell_quote("澄澜测试") + " " + mode;
    std::string bytes;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
      char chunk[4096];
      std::size_t n;
      while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) bytes.append(chunk, n);
      ::pclose(pipe);
    }
    // Runs that share a mode need their own file name, or each would overwrite the installer of
    // the one before.
    auto path = folder_ / ((file.empty() ? mode : file) + ".exe");
    // The temporary stream closes at the end of this statement, so the file is complete when
    // store_row measures it.
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }

  // The installer must already be on disk, since file_size throws for a missing path.
  void store_row(std::int64_t app_id, const std::string& name, const std::string& path) {
    DownloadRow row;
    row.app_id = app_id;
    row.app_name = name;
    row.version_name = "3.1.4";
    row.status = 3;
    row.local_path = path;
    row.size = static_cast<std::int64_t>(fs::file_size(path));
    auto db = test::open_store();
    ASSERT_TRUE(insert_download(db, row));
  }

  // The outer check is for a failed lookup, the inner one for no such row. Both give a default
  // row, so callers compare fields without unwrapping. Each call opens the store itself and can be
  // used while a run is in progress.
  DownloadRow stored(std::int64_t app_id) {
    auto db = test::open_store();
    auto found = find_download(db, app_id);
    return found && found->has_value() ? **found : DownloadRow{};
  }

  // An installed program whose uninstaller waits, as one asking the user
  // does, until "C:\vemora-release-app<id>" exists, then removes its entry.
  void waiting_uninstaller(std::int64_t app_id, const std::string& name) {
    const auto q = [](const std::string& text) { return test::shell_quote(text); };
    const std::string slug = "app" + std::to_string(app_id);
    const std::string key = q("HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + slug);
    const std::string reg = q(std::string(VEMORA_SOURCE_DIR) + "/tools/registry/registry.sh");
    const fs::path drive = machine_ / "drives" / "C";
    const fs::path program = drive / slug / "un.exe";
    fs::create_directories(program.parent_path());
    // The script first touches its waiting marker, which tells the test that it has really
    // started, then polls for the release file every 0.1 seconds and only then deletes its key.
    std::ofstream(program) << "#!/bin/sh\ntouch " << q((drive / ("vemora-waiting-" + slug)).string())
                           << "\nwhile [ ! -e " << q((drive / ("vemora-release-" + slug)).string())
                           << " ]; do sleep 0.1; done\n"
                           << reg << " delete " << key << "\n";
    // A newly written file has no execute bit, and the script is started as a program.
    fs::permissions(program, fs::perms::owner_exec, fs::perm_options::add);
    const std::string entry = reg + " add-key " + key + " && " + reg + " set " + key + " DisplayName REG_SZ " +
                              q(name) + " && " + reg + " set " + key + " UninstallString REG_SZ " +
                              q("\"C:\\" + slug + "\\un.exe\"");
    ASSERT_EQ(std::system(entry.c_str()), 0) << entry;
  }

  // Real runs, scan and clock; the pages' side recorded.
  ProgramNeighbours neighbours(test::Recorder& recorder) {
    // Starts from the recorder's set and replaces only the program list, the process run and the
    // clock. What remains still lands in recorder.effects, where the tests look for the final
    // event.
    ProgramNeighbours around = recorder.neighbours();
    ProgramNeighbours live = live_neighbours(shell_);
    around.list_programs = live.list_programs;
    around.run_and_wait = [](const platform::ProcessCommand& command) {
      return run_process_and_wait(command, [](std::string_view) {});
    };
    around.now_unix_seconds = live.now_unix_seconds;
    return around;
  }

  test::TempDataHome home_;
  test::ScopedEnv env_;
  fs::path machine_;
  fs::path folder_;
  test::FakeShell shell_;
};

// The page gets this one text for cancelled and failed runs alike; the exit code, 1602 or 1603,
// appears only in the row's error.
std::string interrupted(std::int64_t app_id) {
  return "install_error {\"action\":\"retry\",\"app_id\":" + std::to_string(app_id) +
         ",\"error_type\":\"interrupted\",\"message\":\"安装被中断，请检查杀毒软件或其他拦截后重试\"}";
}

// Status 2 comes with the installed program's name, 3 with an error text and an event, and 0 with
// neither: the installer ended well but no matching entry was found.
TEST_F(InstallerModesTest, EachModeEndsAsItShould) {
  struct Case {
    std::string mode;
    std::int64_t install_status;
    std::string error;
    bool error_event;
    // A lower bound that shows the flow waited: returning from hand_off in under 0.3 seconds fails
    // the case. Zero checks nothing.
    double min_seconds;
  } cases[] = {
      {.mode = "plain", .install_status = 2, .error = "", .error_event = false, .min_seconds = 0},
      {.mode = "hand_off", .install_status = 2, .error = "", .error_event = false, .min_seconds = 0.3},
      {.mode = "busy_parent", .install_status = 2, .error = "", .error_event = false, .min_seconds = 0.15},
      {.mode = "cancel",
       .install_status = 3,
       .error = "安装进程异常退出（退出码: 1602）",
       .error_event = true,
       .min_seconds = 0},
      {.mode = "cancel_leftover",
       .install_status = 3,
       .error = "安装进程异常退出（退出码: 1602）",
       .error_event = true,
       .min_seconds = 0.5},
      {.mode = "fail",
       .install_status = 3,
       .error = "安装进程异常退出（退出码: 1603）",
       .error_event = true,
       .min_seconds = 0},
      {.mode = "no_entry", .install_status = 0, .error = "", .error_event = false, .min_seconds = 0},
      {.mode = "other_version", .install_status = 0, .error = "", .error_event = false, .min_seconds = 0},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    // A machine of its own per mode: the flow takes any entry of the right
    // version written within the run's seconds, so an earlier mode's entry
    // from the same second would pass for this one's.
    const fs::path machine = machine_ / c.mode;
    fs::create_directories(machine);
    env_.set("VEMORA_MACHINE_ROOT", machine.string());
    const std::int64_t app_id = 3000 + index;
    const std::string name = "模式 " + c.mode;
    store_row(app_id, name, installer(app_id, index, name, c.mode));
    ++index;
    test::Recorder recorder;
    auto begin = std::chrono::steady_clock::now();
    // True even for cancel and fail: the result says that the run was carried through, and the
    // installer's own outcome is in the row.
    ASSERT_TRUE(install_app(neighbours(recorder), app_id));
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    EXPECT_GE(seconds, c.min_seconds);
    DownloadRow row = stored(app_id);
    EXPECT_EQ(row.install_status, c.install_status);
    EXPECT_EQ(row.error, c.error);
    EXPECT_EQ(row.install_program, c.install_status == 2 ? name : "");
    // Fatal because back() on an empty vector is undefined.
    ASSERT_FALSE(recorder.effects.empty());
    EXPECT_EQ(recorder.effects.back(), c.error_event ? interrupted(app_id) : "download list");
  }
}

// Covers the time between start and end: the row shows status 1, the claim is held, and a second
// install of the same app is refused until the first has finished.
TEST_F(InstallerModesTest, AHangingInstallerKeepsItsRunUntilItEnds) {
  const std::int64_t app_id = 3100;
  const std::string name = "一直等待";
  store_row(app_id, name, installer(app_id, 0, name, "hang"));
  test::Recorder recorder;
  auto around = neighbours(recorder);
  // install_app blocks until the installer ends, so it needs a thread of its own while the test
  // looks on.
  std::thread run([&] { EXPECT_TRUE(install_app(around, app_id)); });
  std::this_thread::sleep_for(800ms);
  EXPECT_EQ(stored(app_id).install_status, 1);
  EXPECT_TRUE(install_claimed(app_id));
  // The second attempt uses purely recorded neighbours, so no second installer could start even if
  // the claim let it through.
  test::Recorder second;
  auto refused = install_app(second.neighbours(), app_id);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Push thread already exists: app_id=3100");
  fs::create_directories(machine_ / "drives" / "C");
  // The file name carries the app id, so this releases only the installer of app 3100.
  std::ofstream(machine_ / "drives" / "C" / "vemora-release-app3100") << "go";
  // Joining comes first because the final status and the dropped claim are certain only once
  // install_app has returned.
  run.join();
  EXPECT_EQ(stored(app_id).install_status, 2);
  EXPECT_EQ(stored(app_id).install_program, name);
  EXPECT_FALSE(install_claimed(app_id));
}

// Installers and uninstallers that wait for the user hold threads of their
// own: with ten of them waiting (more than the wait pool's workers), the
// commands of the download list and the program list answer all the same.
// The figures are printed; the time each took is no assertion.
TEST_F(InstallerModesTest, TenWaitingInstallersOrUninstallersHoldBackNoOtherCommand) {
  // Being constexpr, it can be used in the destructor of the local struct below, which has no
  // access to ordinary local variables.
  constexpr int kRuns = 10;
  // Sends each command and checks that it is answered ok. Called once with nothing running, its
  // printed times are the baseline for the later ones.
  auto answer_times = [&](const std::string& when) {
    for (const char* name : {"download_data", "download_pause", "program_init"}) {
      const auto begin = std::chrono::steady_clock::now();
      const auto reply =
          test::call_command(shell_, name, name == std::string("download_pause") ? R"({"appId":1})" : "{}");
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
      EXPECT_TRUE(reply.ok) << name << " " << when << ": " << reply.body;
      std::printf("%s %s: %.1f ms\n", name, when.c_str(), ms);
    }
  };
  answer_times("with no installer");

  const fs::path drive = machine_ / "drives" / "C";
  for (const std::string command : {"download_install", "uninstall"}) {
    SCOPED_TRACE(command);
    const bool install = command == "download_install";
    // Separate id ranges keep the release files left by the install pass from letting the
    // uninstallers go at once.
    const std::int64_t first = install ? 3200 : 3300;
    // Released however the test ends, so no run outlives it.
    struct Release {
      fs::path drive;
      std::int64_t first;
      // Creates the release files for all ten ids. The waiting uninstaller tests only for
      // existence, so the content does not matter. The directory is made first because a stream
      // cannot create it.
      ~Release() {
        fs::create_directories(drive);
        for (int i = 0; i < kRuns; ++i)
          std::ofstream(drive / ("vemora-release-app" + std::to_string(first + i))) << "go";
      }
    };
    // An optional lets the test release the runs at a chosen moment with reset(), while an early
    // return from a failed assertion still triggers the destructor.
    std::optional<Release> release;
    release.emplace(drive, first);
    std::vector<std::future<test::CallReply>> runs;
    for (int i = 0; i < kRuns; ++i) {
      const std::int64_t app_id = first + i;
      const std::string name = "等待 " + std::to_string(app_id);
      if (install) {
        store_row(app_id, name, installer(app_id, i, name, "hang", "hang" + std::to_string(i)));
      } else {
        waiting_uninstaller(app_id, name);
      }
      // Shared because a promise cannot be copied and the reply may arrive long after this pass of
      // the loop is over.
      auto promise = std::make_shared<std::promise<test::CallReply>>();
      runs.push_back(promise->get_future());
      auto reply = std::make_shared<platform::Reply>([promise](bool ok, std::string body) {
        promise->set_value(test::CallReply{ok, std::move(body)});
      });
      // An install is addressed by app id, an uninstall by name, which must equal the DisplayName
      // written by waiting_uninstaller.
      const nlohmann::json args = install ? nlohmann::json{{"appId", app_id}} : nlohmann::json{{"name", name}};
      // The next run starts only after this returns, so ten can wait together only if dispatch
      // does not block on the run.
      dispatch(shell_, platform::Invocation{command, platform::Payload{args}, "main", reply});
    }
    // An uninstall has no download row here, so its marker file shows the start instead of status
    // 1.
    auto waiting = [&](std::int64_t app_id) {
      return install ? stored(app_id).install_status == 1
                     : fs::exists(drive / ("vemora-waiting-app" + std::to_string(app_id)));
    };
    for (int i = 0; i < kRuns; ++i) {
      // At most 600 tries of 50 ms, about 30 seconds for each run. Only when all ten are waiting
      // do the times below mean anything.
      for (int tries = 0; tries < 600 && !waiting(first + i); ++tries) std::this_thread::sleep_for(50ms);
      ASSERT_TRUE(waiting(first + i)) << "run " << i << " never started";
    }
    answer_times("with ten runs of " + command + " waiting");

    // Destroys the Release object now, which writes the files and lets all ten runs end.
    release.reset();
    for (int i = 0; i < kRuns; ++i) {
      // The limit turns a stuck run into a failure, where a plain get() would block for good.
      ASSERT_EQ(runs[i].wait_for(60s), std::future_status::ready) << "run " << i;
      // A future gives up its value only once, so the reply is kept for the checks that follow.
      const test::CallReply reply = runs[i].get();
      EXPECT_TRUE(reply.ok);
      if (install) {
        EXPECT_EQ(stored(first + i).install_status, 2) << "run " << i;
      } else {
        EXPECT_EQ(reply.body, R"({"code":0,"msg":"","data":null})") << "run " << i;
      }
    }
  }
}

}  // namespace
}  // namespace vemora

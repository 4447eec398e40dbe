// Real installers under Windows: NSIS setup programs and an installer-service
// package, built from installers/ at build time, installed, listed and
// uninstalled through the store's own installer run, registry scan, icon
// stages and uninstall. Rows and pages are stand-ins: the store's database
// has no Windows build here.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/file_icon.h"
#include "temp_folder.h"
#include "utils/program/file_icon_source.h"
#include "utils/program/icon_path.h"
#include "utils/program/installed_programs.h"
#include "utils/program/installer_run.h"
#include "utils/program/process_wait.h"
#include "utils/program/program_icons.h"
#include "utils/program/uninstall.h"

namespace vemora {
namespace {

namespace fs = std::filesystem;

fs::path beside_tests(const wchar_t* name) {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  return fs::path(self).parent_path() / name;
}

std::string utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

fs::path from_utf8(const std::string& text) { return fs::path(std::u8string(text.begin(), text.end())); }

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Standard output in text mode ends its lines with CR LF.
bool has_line(const std::string& text, const std::string& line) {
  std::istringstream lines(text);
  for (std::string next; std::getline(lines, next);) {
    if (!next.empty() && next.back() == '\r') next.pop_back();
    if (next == line) return true;
  }
  return false;
}

const ProgramInfo* named(const std::vector<ProgramInfo>& programs, const std::string& name) {
  auto found =
      std::find_if(programs.begin(), programs.end(), [&](const ProgramInfo& p) { return p.display_name == name; });
  return found == programs.end() ? nullptr : &*found;
}

std::string today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_s(&local, &now);
  char text[11];
  std::strftime(text, sizeof text, "%Y-%m-%d", &local);
  return text;
}

// The store's own runs, scan and clock; the rows and the pages recorded.
class Store {
 public:
  Store() {
    around_.run_and_wait = [this](const platform::ProcessCommand& command) {
      return run_process_and_wait(command, [this](std::string_view line) { keep(std::string(line)); });
    };
    around_.list_programs = [] { return list_installed_programs(); };
    around_.now_unix_seconds = [] { return static_cast<std::int64_t>(std::time(nullptr)); };
    around_.file_exists = [](const std::string& path) {
      std::error_code error;
      return fs::is_regular_file(from_utf8(path), error);
    };
    around_.native_program = [](const std::string& path) { return path; };
    around_.refresh_programs = [this] { return keep("refresh"), Status{}; };
    around_.pause = [](std::chrono::milliseconds) {};
    around_.emit_download_progress = [this] { keep("download list"); };
  }

  InstallerOutcome install(const fs::path& file, const std::string& param, const std::string& version) {
    InstallerFile verified{utf8(file), 3, static_cast<std::int64_t>(fs::file_size(file)), ""};
    return run_installer(around_, {7, verified, param, version});
  }
  std::int64_t uninstall(const std::string& name) { return uninstall_program(around_, name); }

  std::vector<std::string> lines() {
    std::lock_guard hold(lock_);
    return lines_;
  }

 private:
  void keep(std::string line) {
    std::lock_guard hold(lock_);
    lines_.push_back(std::move(line));
  }

  ProgramNeighbours around_;
  std::mutex lock_;
  std::vector<std::string> lines_;
};

// An installer this suite could not build (makensis or wixl missing when
// it was configured) is a case that cannot run here, said as such.
#define REQUIRE_BUILT(file)                                                         \
  if (!fs::exists(file))                                                            \
  GTEST_SKIP() << utf8(file) << " was not built: the suite was configured without " \
               << (file.extension() == L".msi" ? "wixl (msitools)" : "makensis (nsis)")

// The installer as a download leaves it: a copy in a folder of the user's.
fs::path downloaded(const test::TempFolder& dir, const fs::path& built, const wchar_t* name) {
  const fs::path copy = dir.path() / L"下载 文件" / name;
  fs::create_directories(copy.parent_path());
  fs::copy_file(built, copy);
  return copy;
}

// What the icon stages make of a listed program: its icon path settled,
// then the picture as a data URL.
ProgramInfo with_icon(const ProgramInfo& listed, const test::TempFolder& dir) {
  set_file_icon_source([](const fs::path& path) { return platform::extract_file_icon(path); });
  const ProgramInfo settled = find_msi_product_icon(listed);
  fs::create_directories(dir.path() / L"icons");
  auto drawn = program_icon_data_url(settled, dir.path() / L"icons");
  EXPECT_TRUE(drawn.ok()) << drawn.error();
  return drawn.ok() ? *drawn : settled;
}

constexpr const char* data_url_head = "data:image/png;base64,";

TEST(RealInstallers, AnNsisSetupInstallsIsListedAndUninstallsThroughItsTemporaryCopy) {
  const fs::path built = beside_tests(L"sample_setup.exe");
  REQUIRE_BUILT(built);
  test::TempFolder dir;
  Store store;
  const std::string folder = "C:\\Program Files\\Vemora Sample App";
  const auto outcome = store.install(downloaded(dir, built, L"Vemora Sample Setup.exe"), "/S /D=" + folder, "1.2.3");
  EXPECT_EQ(outcome.status, InstallStatus::installed) << outcome.error;
  EXPECT_EQ(outcome.program, "Vemora Sample App");

  const auto programs = list_installed_programs();
  const ProgramInfo* listed = named(programs, "Vemora Sample App");
  ASSERT_NE(listed, nullptr) << "the setup did not install into " << folder;
  EXPECT_EQ(listed->display_version, "1.2.3");
  EXPECT_EQ(listed->publisher, "Vemora Test Publisher");
  EXPECT_EQ(listed->install_location, folder);
  EXPECT_EQ(listed->exe_path, folder + "\\sample.exe");
  EXPECT_EQ(listed->install_date, "2024-01-31");
  EXPECT_EQ(listed->estimate_size, 2048u * 1024u);
  EXPECT_EQ(listed->quiet_uninstall_string, "\"" + folder + "\\uninst.exe\" /S");
  const ProgramInfo drawn = with_icon(*listed, dir);
  EXPECT_EQ(drawn.icon_source, icon_from_display_icon);
  EXPECT_EQ(drawn.icon.rfind(data_url_head, 0), 0u) << drawn.display_icon;

  // The uninstaller ends at once; its copy in the temporary folder sleeps,
  // then removes the entry: only a wait that followed the copy sees it gone.
  testing::internal::CaptureStdout();
  EXPECT_EQ(store.uninstall("Vemora Sample App"), 0);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(has_line(printed, listed->quiet_uninstall_string)) << printed;
  const auto lines = store.lines();
  EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                         [](const std::string& line) { return line.rfind("发现子进程: ", 0) == 0; }),
            lines.end());
  EXPECT_EQ(named(list_installed_programs(), "Vemora Sample App"), nullptr);
  EXPECT_FALSE(fs::exists(from_utf8(folder + "\\sample.exe")));
}

TEST(RealInstallers, AnInstallerServicePackageInstallsIsListedWithItsProductIconAndUninstalls) {
  const fs::path built = beside_tests(L"sample_product.msi");
  REQUIRE_BUILT(built);
  test::TempFolder dir;
  Store store;
  // The package writes no executable to its entry, so the run finds no
  // program of its own: not installed, and no failure.
  const auto outcome = store.install(downloaded(dir, built, L"Vemora Sample Product.msi"), "/qn", "2.5.0");
  EXPECT_EQ(outcome.status, InstallStatus::not_installed) << outcome.error;
  EXPECT_FALSE(outcome.payload.has_value());

  const auto programs = list_installed_programs();
  const ProgramInfo* listed = named(programs, "Vemora Sample Product");
  ASSERT_NE(listed, nullptr);
  const std::string code = "{6A2D4B61-3C0E-4F27-9B1A-5E8D7C6F0A12}";
  EXPECT_EQ(listed->key, code);
  EXPECT_EQ(listed->display_version, "2.5.0");
  EXPECT_EQ(listed->publisher, "Vemora Product Maker");
  EXPECT_EQ(listed->install_location, "");
  EXPECT_EQ(listed->exe_path, "");
  EXPECT_EQ(listed->install_date, today());
  EXPECT_EQ(listed->quiet_uninstall_string, "");
  EXPECT_EQ(listed->uninstall_string, "MsiExec.exe /X" + code);
  const ProgramInfo drawn = with_icon(*listed, dir);
  EXPECT_EQ(drawn.icon_source, icon_from_product);
  EXPECT_NE(drawn.display_icon.find(code), std::string::npos) << drawn.display_icon;
  EXPECT_EQ(read_file(from_utf8(drawn.display_icon)), read_file(beside_tests(L"test_icon.ico")));
  EXPECT_EQ(drawn.icon.rfind(data_url_head, 0), 0u);

  EXPECT_EQ(store.uninstall("Vemora Sample Product"), 0);
  EXPECT_EQ(named(list_installed_programs(), "Vemora Sample Product"), nullptr);
}

TEST(RealInstallers, AnAbortingSetupIsReportedWithItsExitCode) {
  const fs::path built = beside_tests(L"aborting_setup.exe");
  REQUIRE_BUILT(built);
  test::TempFolder dir;
  Store store;
  const auto outcome = store.install(downloaded(dir, built, L"Vemora Aborting Setup.exe"), "/S", "1.0");
  EXPECT_EQ(outcome.status, InstallStatus::failed);
  EXPECT_EQ(outcome.error, "安装进程异常退出（退出码: 2）");
  ASSERT_TRUE(outcome.payload.has_value());
  EXPECT_EQ(outcome.payload->error_type, "interrupted");
}

// The installer writes the command line it was given.
TEST(RealInstallers, TheParametersReachTheInstallerByteForByte) {
  test::TempFolder dir;
  Store store;
  const fs::path installer = downloaded(dir, beside_tests(L"child_helper.exe"), L"回显 setup.exe");
  const fs::path received = dir.path() / L"received.txt";
  const std::string param = "command-line \"" + utf8(received) +
                            "\" /v\"/qn INSTALLDIR=\\\"C:\\Program Files\\X\\\"\" " +
                            "/c:\"setup.exe /q\" -o\"C:\\x y\" /D=C:\\Program Files\\Vemora Sample App";
  const auto outcome = store.install(installer, param, "1.0");
  EXPECT_EQ(outcome.status, InstallStatus::not_installed) << outcome.error;
  EXPECT_EQ(read_file(received), "\"" + utf8(installer) + "\" " + param);
}

}  // namespace
}  // namespace vemora

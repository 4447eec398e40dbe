// The installer run's outcome table: what each case writes to the row,
// what it tells the pages and in which order.
#include "utils/program/install_flow.h"

#include <cctype>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "entities/download_store.h"
#include "platform/md5.h"
#include "platform/windows_start.h"
#include "utils/database/init_database.h"
#include "utils/database/temp_data_home.h"
#include "utils/program/install_guard.h"
#include "utils/program/installer_file.h"
#include "utils/program/neighbours_recorder.h"

namespace vemora {
namespace {

namespace fs = std::filesystem;
using test::Recorder;

// Runs install_app against a store in a temporary data home, with a Recorder standing in for the
// process start, the program list and the pages. A test writes an installer file and a download
// row for app 7, sets the Recorder's answers, makes the call, then reads the row back and compares
// the recorded effects in order. The row and the answers must be in place before the call, because
// install_app reads both while it runs. Failed installs still return success from install_app, so
// their outcome has to be looked for in the row and in the install_error event.
constexpr std::int64_t kApp = 7;

class InstallFlowTest : public testing::Test {
 protected:
  // home_ is a member and so already exists here; the database is created before the downloads
  // folder and before a test opens the store.
  void SetUp() override {
    ASSERT_TRUE(db::init_database());
    folder_ = home_.root() / "downloads";
    fs::create_directories(folder_);
  }

  // Opening the stream truncates an existing file, so a loop can reuse one name. The default body
  // is 17 bytes long, 10 for the first line and 7 for the second, and a newly made file carries no
  // execute bit.
  std::string installer(const std::string& name, const std::string& bytes = "#!/bin/sh\nexit 0\n") {
    auto path = folder_ / name;
    std::ofstream(path) << bytes;
    return path.string();
  }

  // Builds a row for a finished download (status 3) unless told otherwise. install_status, md5 and
  // file_size stay at their defaults, so a test that depends on the recorded length or digest has
  // to set it itself.
  DownloadRow row(const std::string& path, std::int64_t status = 3) {
    DownloadRow r;
    r.app_id = kApp;
    r.app_name = "示例";
    r.version_name = "2.0";
    r.status = status;
    r.local_path = path;
    std::error_code ignored;
    r.size = static_cast<std::int64_t>(fs::file_size(path, ignored));
    // For a path without a file, file_size reports an error and returns the largest value, which
    // would be stored as -1. 17 keeps the row plausible and equals the length of the default
    // script.
    if (ignored) r.size = 17;
    r.install_param = "/S \"two words\"";
    // "old" here and "earlier" below are markers: finding them again after a run proves that the
    // column was not written.
    r.install_program = "old";
    r.error = "earlier";
    return r;
  }

  // ASSERT_TRUE needs a function returning void, so this helper returns nothing, while stored()
  // has to use EXPECT_TRUE.
  void store(const DownloadRow& r) {
    auto db = test::open_store();
    ASSERT_TRUE(insert_download(db, r));
  }

  // The lookup has two layers, a query that can fail and a row that can be absent. Either one
  // fails the test and yields a default row, so the double dereference happens only when both
  // hold.
  DownloadRow stored() {
    auto db = test::open_store();
    auto found = find_download(db, kApp);
    EXPECT_TRUE(found && found->has_value());
    return found && found->has_value() ? **found : DownloadRow{};
  }

  test::TempDataHome home_;
  fs::path folder_;
};

// modified is in the same seconds as the Recorder's clock, which starts at 1000 and moves to 1002
// when the run ends.
ProgramInfo program(std::string name, std::string version, std::uint64_t modified, std::string exe) {
  ProgramInfo p;
  p.display_name = std::move(name);
  p.display_version = std::move(version);
  p.modified = modified;
  p.exe_path = std::move(exe);
  return p;
}

// The Recorder joins event name and payload with a space, and tests compare the whole text. Key
// order and spacing in the JSON therefore count as part of what is expected.
const std::string kFileMissing =
    R"(install_error {"action":"delete_record","app_id":7,"error_type":"file_not_found","message":"安装文件不存在，请重新下载"})";
// The message is fixed; the actual cause, such as the refused extension, is expected in the row's
// error column only.
const std::string kStartFailed =
    R"(install_error {"action":"retry","app_id":7,"error_type":"start_failed","message":"无法启动安装程序"})";
// Used for every nonzero exit code in the table; the code itself shows up in the row's error and
// not in this event.
const std::string kInterrupted =
    R"(install_error {"action":"retry","app_id":7,"error_type":"interrupted","message":"安装被中断，请检查杀毒软件或其他拦截后重试"})";

TEST_F(InstallFlowTest, OutcomeTable) {
  // A failure neither refreshes the program list nor pauses, and its install_error event follows
  // these two steps.
  const std::vector<std::string> failure_end = {"push stop 7", "download list"};
  const std::vector<std::string> success_end = {"refresh", "pause 100", "push stop 7", "download list"};
  struct Case {
    std::string name;
    std::string file;        // installer file name; "" for none at the path
    std::int64_t status;     // the row's download status
    std::int64_t size_skew;  // added to the length the transfer recorded
    Result<std::uint32_t> run;
    std::vector<ProgramInfo> after;
    // Expected afterwards: 3 for a failure, 2 when a matching program was found, 0 when the
    // installer ended with code 0 but no listed program matched.
    std::int64_t install_status;
    // "earlier" means the column must be left alone, which holds for the successful runs too.
    std::string error;
    std::string install_program;
    // True once the process start was attempted, even if the system then refused the file, since
    // the Recorder notes "run" before it answers.
    bool runs;
    std::string event;  // "" for none
  };
  // Both entries qualify, and the first is taken although its name differs from the row's app
  // name. The match thus rests on version, time and executable, with the list order deciding
  // between several.
  const std::vector<ProgramInfo> good = {program("别的", "2.0", 1001, "C:\\x.exe"),
                                         program("示例 2", "2.0", 1002, "C:\\a.exe")};
  // The run spans 1000 to 1002 on the Recorder's clock. A program modified at 1000 counts, while
  // 999 and 1003 fall outside. The version must be equal as text, so "2.0.0" does not match "2.0",
  // and an empty name or executable path rules an entry out. SETUP.EXE shows that the extension's
  // case does not matter. Exit code 3221225477 is above the signed 32-bit limit of 2147483647 and
  // must still be printed as a positive number.
  Case cases[] = {
      {"file missing", "", 3, 0, 0u, {}, 3, "安装文件不存在", "old", false, kFileMissing},
      {"a paused download runs nothing",
       "setup.exe.tmp",
       2,
       0,
       0u,
       {},
       3,
       "安装文件不存在",
       "old",
       false,
       kFileMissing},
      {"a file of another length than downloaded",
       "setup.exe",
       3,
       1,
       0u,
       {},
       3,
       "安装文件不存在",
       "old",
       false,
       kFileMissing},
      {"a script type is refused",
       "setup.bat",
       3,
       0,
       0u,
       {},
       3,
       "启动安装程序失败: 不支持的安装文件类型: .bat",
       "old",
       false,
       kStartFailed},
      {"no extension",
       "setup",
       3,
       0,
       0u,
       {},
       3,
       "启动安装程序失败: 不支持的安装文件类型: (无扩展名)",
       "old",
       false,
       kStartFailed},
      {"the system refuses the file",
       "setup.exe",
       3,
       0,
       make_error("execve失败：Exec format error (os error 8)"),
       {},
       3,
       "启动安装程序失败: execve失败：Exec format error (os error 8)",
       "old",
       true,
       kStartFailed},
      {"cancelled by the user",
       "setup.exe",
       3,
       0,
       1602u,
       {},
       3,
       "安装进程异常退出（退出码: 1602）",
       "old",
       true,
       kInterrupted},
      {"another failure",
       "setup.exe",
       3,
       0,
       3221225477u,
       {},
       3,
       "安装进程异常退出（退出码: 3221225477）",
       "old",
       true,
       kInterrupted},
      {"installed: the first match in list order", "setup.exe", 3, 0, 0u, good, 2, "earlier", "别的", true, ""},
      {"installed at the bounds",
       "SETUP.EXE",
       3,
       0,
       0u,
       {program("边界", "2.0", 1000, "C:\\b.exe")},
       2,
       "earlier",
       "边界",
       true,
       ""},
      {"another version",
       "setup.exe",
       3,
       0,
       0u,
       {program("示例", "2.0.0", 1001, "C:\\a.exe")},
       0,
       "earlier",
       "old",
       true,
       ""},
      {"written before the run",
       "setup.exe",
       3,
       0,
       0u,
       {program("示例", "2.0", 999, "C:\\a.exe")},
       0,
       "earlier",
       "old",
       true,
       ""},
      {"written after the run",
       "setup.exe",
       3,
       0,
       0u,
       {program("示例", "2.0", 1003, "C:\\a.exe")},
       0,
       "earlier",
       "old",
       true,
       ""},
      {"no executable", "setup.exe", 3, 0, 0u, {program("示例", "2.0", 1001, "")}, 0, "earlier", "old", true, ""},
      {"an empty name", "setup.exe", 3, 0, 0u, {program("", "2.0", 1001, "C:\\a.exe")}, 0, "earlier", "old", true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      // The inner block closes this handle before store() opens the next. On the first pass there
      // is no row yet, and the delete must succeed all the same.
      auto db = test::open_store();
      ASSERT_TRUE(delete_download(db, kApp));
    }
    // gone.exe is never created, so the row points at a path with nothing there.
    std::string path = c.file.empty() ? (folder_ / "gone.exe").string() : installer(c.file);
    DownloadRow r = row(path, c.status);
    // file_size is the length the file gets checked against. A skew of 1 records 18 for the
    // 17-byte script, which is enough to stop the run.
    r.file_size = r.size + c.size_skew;
    store(r);
    Recorder recorder;
    recorder.run_result = c.run;
    // programs_before stays empty, so these programs only become visible once the run has ended.
    recorder.programs_after = c.after;
    ASSERT_TRUE(install_app(recorder.neighbours(), kApp));

    DownloadRow after = stored();
    EXPECT_EQ(after.install_status, c.install_status);
    EXPECT_EQ(after.error, c.error);
    EXPECT_EQ(after.install_program, c.install_program);
    // Putting the three outcome columns back and comparing whole rows catches a write to any other
    // column, such as the download status.
    DownloadRow rest = after;  // every other column as it was
    rest.install_status = r.install_status;
    rest.error = r.error;
    rest.install_program = r.install_program;
    EXPECT_EQ(rest, r);

    // The push thread is started before the file is checked, so this comes first even in cases
    // where nothing runs.
    std::vector<std::string> expected = {"push start 7"};
    if (c.runs) expected.push_back("run");
    // A run that ended with code 0 but matched no program has no event either and takes the
    // success ending.
    const auto& ending = c.event.empty() ? success_end : failure_end;
    expected.insert(expected.end(), ending.begin(), ending.end());
    if (!c.event.empty()) expected.push_back(c.event);
    EXPECT_EQ(recorder.effects, expected);
    // The claim must be released after failures as well, or the next attempt for this app would be
    // refused.
    EXPECT_FALSE(install_claimed(kApp));
  }
}

// The digest and the length the transfer recorded decide, as the transfer's
// own check did; the catalogue's size only shows in the list.
TEST_F(InstallFlowTest, TheFileIsCheckedAgainstTheDigestAndLengthItWasDownloadedWith) {
  // Longer than one read of the file, so the digest spans several.
  const std::string bytes = "#!/bin/sh\nexit 0\n#" + std::string(150000, 'x') + "\n";
  std::string upper = md5_hex(bytes);
  // The cast to unsigned char keeps the argument in the range toupper accepts. Digits stay as they
  // are, so only the letters a to f change.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // 18 bytes before the run of x, 150000 of them and a final newline make 150019.
  const auto length = static_cast<std::int64_t>(bytes.size());
  struct Case {
    const char* name;
    std::string md5;
    // Goes into file_size and decides, whereas catalogue_size goes into size and may differ by
    // 4096 without stopping the run.
    std::int64_t recorded;
    std::int64_t catalogue_size;
    bool runs;
  } cases[] = {
      {"the digest", md5_hex(bytes), length, length, true},
      {"the digest in capitals", upper, length, length, true},
      {"another digest", "00000000000000000000000000000000", length, length, false},
      {"the recorded length, another catalogue size", md5_hex(bytes), length, length + 4096, true},
      {"another recorded length", md5_hex(bytes), length + 1, length, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      auto db = test::open_store();
      ASSERT_TRUE(delete_download(db, kApp));
    }
    DownloadRow r = row(installer("setup.exe", bytes));
    r.md5 = c.md5;
    r.file_size = c.recorded;
    r.size = c.catalogue_size;
    store(r);
    Recorder recorder;
    ASSERT_TRUE(install_app(recorder.neighbours(), kApp));
    EXPECT_EQ(recorder.runs.size(), c.runs ? 1u : 0u);
    // With no programs listed after the run, a started installer leaves the error column
    // untouched, so "earlier" marks the accepted files.
    EXPECT_EQ(stored().error, c.runs ? "earlier" : "安装文件不存在");
  }
}

TEST_F(InstallFlowTest, StartsTheExeWithItsParametersSplitAndMarksItExecutable) {
  std::string path = installer("setup.exe");
  store(row(path));
  Recorder recorder;
  ASSERT_TRUE(install_app(recorder.neighbours(), kApp));
  ASSERT_EQ(recorder.runs.size(), 1u);
  // The quotes around the second parameter group its words and are gone from the argument itself.
  EXPECT_EQ(recorder.runs[0], (std::vector<std::string>{path, "/S", "two words"}));
  EXPECT_NE(fs::status(path).permissions() & fs::perms::owner_exec, fs::perms::none);
}

TEST_F(InstallFlowTest, StartsAnMsiThroughTheInstallerService) {
  std::string path = installer("setup.msi");
  store(row(path));
  Recorder recorder;
  ASSERT_TRUE(install_app(recorder.neighbours(), kApp));
  ASSERT_EQ(recorder.runs.size(), 1u);
  // Five arguments are the program, /i, the path and the two split parameters; the size is
  // asserted first because the next lines index into them.
  ASSERT_EQ(recorder.runs[0].size(), 5u);
  EXPECT_EQ(recorder.runs[0][0], "msiexec.exe");  // the process start finds the system's own
  EXPECT_EQ(std::vector<std::string>(recorder.runs[0].begin() + 1, recorder.runs[0].end()),
            (std::vector<std::string>{"/i", path, "/S", "two words"}));
}

// Installers read their own command lines: NSIS takes "/D=" only unquoted
// and last, "/v" hands a quoted text to an inner installer, so nothing
// after the quoted path may be cut and quoted again.
TEST_F(InstallFlowTest, TheParametersFollowTheQuotedPathAsWritten) {
  struct Case {
    std::string file;
    std::string param;
  } cases[] = {
      {"setup.exe", "/v\"/qn INSTALLDIR=\\\"C:\\Program Files\\X\\\"\""},
      {"setup.exe", "/c:\"setup.exe /q\""},
      {"setup.exe", "-o\"C:\\x y\""},
      {"setup.exe", "/S /D=C:\\Program Files\\Vemora Sample App"},
      {"setup.exe", ""},
      {"setup.msi", "/qn TARGETDIR=\"C:\\a b\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.param);
    std::string path = installer(c.file);
    DownloadRow r = row(path);
    r.install_param = c.param;
    auto db = test::open_store();
    (void)delete_download(db, kApp);
    store(r);
    Recorder recorder;
    ASSERT_TRUE(install_app(recorder.neighbours(), kApp));
    ASSERT_EQ(recorder.windows_lines.size(), 1u);
    // An exe path is put in quotes whether or not it has spaces, while an msi path goes through
    // the platform's quoting after /i.
    const std::string head =
        c.file == "setup.msi" ? "\"msiexec.exe\" /i " + platform::quote_windows_argument(path) : "\"" + path + "\"";
    // The separating space is there even for an empty parameter text, so that line ends in a
    // space.
    EXPECT_EQ(recorder.windows_lines[0], head + " " + c.param);
  }
}

TEST_F(InstallFlowTest, WithoutARowNothingRunsAndTheListsAreSent) {
  Recorder recorder;
  ASSERT_TRUE(install_app(recorder.neighbours(), kApp));
  // A missing row takes the success ending, without the "push start" that a run with a row begins
  // with.
  EXPECT_EQ(recorder.effects, (std::vector<std::string>{"refresh", "pause 100", "push stop 7", "download list"}));
}

TEST_F(InstallFlowTest, ASecondRunIsRefusedBeforeAnythingIsWritten) {
  store(row(installer("setup.exe")));
  // Stays in scope to the end of the test, so app 7 is still claimed when install_app is called.
  auto first = claim_install(kApp);
  ASSERT_TRUE(first);
  Recorder recorder;
  auto refused = install_app(recorder.neighbours(), kApp);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Push thread already exists: app_id=7");
  EXPECT_EQ(stored().install_status, 0);
  // No effects at all means the claim is checked ahead of the push thread's start.
  EXPECT_TRUE(recorder.effects.empty());
}

TEST_F(InstallFlowTest, ALingeringPushThreadDoesNotStopTheRun) {
  store(row(installer("setup.exe")));
  Recorder recorder;
  // The same text as the refusal of a second run, but coming from the push thread's start it must
  // not end the install.
  recorder.push_result = make_error("Push thread already exists: app_id=7");
  ASSERT_TRUE(install_app(recorder.neighbours(), kApp));
  EXPECT_EQ(recorder.runs.size(), 1u);
  EXPECT_EQ(stored().install_status, 0);
}

TEST_F(InstallFlowTest, AFailedRefreshIsPrintedAndTheRunSucceeds) {
  store(row(installer("setup.exe")));
  Recorder recorder;
  recorder.refresh_result = make_error("boom");
  testing::internal::CaptureStdout();
  auto done = install_app(recorder.neighbours(), kApp);
  // The capture is closed before the assertions, as a failing ASSERT would otherwise return with
  // stdout still redirected.
  std::string out = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(done);
  EXPECT_NE(out.find("Program list init failed: boom\n"), std::string::npos);
}

}  // namespace
}  // namespace vemora

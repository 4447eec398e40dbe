// The icon stages over the registry and drive stand-ins, with a fake
// file-icon service: icon paths and sources, the size walk, the icon cache
// and its clean-up.
#include <unistd.h>

#include <atomic>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/temp_machine.h"
#include "platform/base64.h"
#include "utils/program/file_icon_source.h"
#include "utils/program/folder_size.h"
#include "utils/program/icon_path.h"
#include "platform/png_encode.h"
#include "utils/program/program_icons.h"

namespace vemora {
namespace {

namespace fs = std::filesystem;

// The tests call this key registration 1 and the WOW6432Node key below registration 2. Each
// product is a subkey whose ProductIcon value is searched for the program's key.
const std::string products = "HKLM\\SOFTWARE\\Classes\\Installer\\Products\\";
const std::string products32 = "HKLM\\SOFTWARE\\WOW6432Node\\Classes\\Installer\\Products\\";

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Four bytes a pixel, so 2 x 2 x 4 = 16 bytes; the last pixel has 0 in its fourth byte.
platform::IconImage two_by_two() { return {2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 9, 9, 9, 0}}; }

// Counts its calls; answers a 2x2 picture for every file that exists.
struct FakeIcons {
  // The source is set for the whole process and the lambda holds this object's address, so the
  // object must stay where it is and clear the source when it goes.
  FakeIcons() {
    set_file_icon_source([this](const fs::path& path) -> std::optional<platform::IconImage> {
      ++calls;
      // The error_code overload makes a failed check count as a missing file instead of throwing.
      std::error_code error;
      if (!fs::exists(path, error)) return std::nullopt;
      return two_by_two();
    });
  }
  // Without this the next test would call a lambda whose object is gone.
  ~FakeIcons() { set_file_icon_source(nullptr); }
  // Atomic because the source can be called from worker threads.
  std::atomic<int> calls{0};
};

class Icons : public testing::Test {
 protected:
  // The key doubles as the display name: the product search looks for the key, while the cache
  // file name is made from the name and version.
  ProgramInfo program(const std::string& key) {
    ProgramInfo p;
    p.key = key;
    p.display_name = key;
    return p;
  }
  test::TempMachine machine;
  FakeIcons icons;
};

// The choices are tried in order, and the source number tells which one won: 0 for the program's
// own display icon, 1 for a product icon, 2 for the uninstaller. When nothing exists the path is
// emptied and the source is 0.
TEST_F(Icons, IconPathFromDisplayIconProductIconOrUninstaller) {
  machine.put_file("C/App/app.exe", "exe");
  machine.put_file("C/App/uninst.exe", "exe");
  machine.put_file("C/Windows/Installer/{P2}/icon.ico", "ico");
  // Registration 1's first product naming {P1} points at a missing file, so
  // registration 1 is not searched further (its second product is ignored).
  machine.reg({"set", products + "A1", "ProductIcon", "REG_SZ", "C:\\Windows\\Installer\\{P1}\\gone.ico"});
  machine.reg({"set", products + "B1", "ProductIcon", "REG_SZ", "C:\\Windows\\Installer\\{PX}\\icon.ico #{P1}"});
  machine.reg({"set", products32 + "X", "ProductIcon", "REG_SZ", "C:\\App\\app.exe?{P1}"});
  machine.reg({"set", products + "C1", "ProductIcon", "REG_SZ", "C:\\Windows\\Installer\\{P2}\\icon.ico"});
  // An empty value contains no key, so it matches none of the programs below and must not disturb
  // the search for them.
  machine.reg({"set", products + "D1", "ProductIcon", "REG_SZ", ""});

  struct Case {
    // The uninstall text is a command line, not a bare path: for {K2} the quotes and the /S switch
    // have to be taken off before the file can be found.
    std::string key, display_icon, uninstall;
    std::string icon;
    std::uint8_t source;
  } cases[] = {
      {"{K0}", "C:\\App\\app.exe", "C:\\App\\uninst.exe", "C:\\App\\app.exe", 0},
      {"{P2}", "C:\\App\\deleted.exe", "", "C:\\Windows\\Installer\\{P2}\\icon.ico", 1},
      {"{P1}", "", "", "", 0},  // registration 2's value names a file that does not exist (the "?" part)
      {"{K2}", "C:\\App\\deleted.exe", "\"C:\\App\\uninst.exe\" /S", "C:\\App\\uninst.exe", 2},
      {"{K3}", "C:\\App\\deleted.exe", "C:\\App\\gone.exe", "", 0},
  };
  for (const Case& c : cases) {
    ProgramInfo p = program(c.key);
    p.display_icon = c.display_icon;
    p.uninstall_string = c.uninstall;
    ProgramInfo settled = find_msi_product_icon(p);
    EXPECT_EQ(settled.display_icon, c.icon) << c.key;
    EXPECT_EQ(settled.icon_source, c.source) << c.key;
  }
}

// The program has no display icon and no uninstaller, so the only way to an icon is the product
// value under the second key.
TEST_F(Icons, RegistrationTwoIsSearchedWhenOneEndsOnAMissingFile) {
  machine.put_file("C/Icons/p.ico", "ico");
  machine.reg({"set", products + "A", "ProductIcon", "REG_SZ", "C:\\Icons\\{Q}-missing.ico"});
  machine.reg({"set", products32 + "A", "ProductIcon", "REG_SZ", "C:\\Icons\\p.ico"});
  // A second match with the same path: whichever of the two is taken, the result is the same.
  machine.reg({"set", products32 + "B", "ProductIcon", "REG_SZ", "C:\\Icons\\p.ico"});
  ProgramInfo p = program("p.ico");  // the key is a substring of the value
  ProgramInfo settled = find_msi_product_icon(p);
  EXPECT_EQ(settled.display_icon, "C:\\Icons\\p.ico");
  EXPECT_EQ(settled.icon_source, 1);
}

// The list is changed in place. Each program has to keep its position and get the icon of its own
// product, even with 40 of them to search for.
TEST_F(Icons, AWholeListSearchesTheProductsInPlaceAndOrder) {
  std::vector<ProgramInfo> programs;
  for (int i = 0; i < 40; ++i) {
    // The closing brace is part of the key, so {P1} is not found inside {P10} or {P12}.
    const std::string key = "{P" + std::to_string(i) + "}";
    machine.put_file("C/Installer/" + key + "/icon.ico", "ico");
    machine.reg({"set", products + key, "ProductIcon", "REG_SZ", "C:\\Installer\\" + key + "\\icon.ico"});
    programs.push_back(program(key));
    // A display icon that does not exist forces the product search; one that did exist would be
    // kept with source 0.
    programs.back().display_icon = "C:\\Gone\\app.exe";
  }
  // A program that no product names stays in the list, with an empty icon and source 0.
  programs.push_back(program("{None}"));
  resolve_msi_icons(programs);
  ASSERT_EQ(programs.size(), 41u);
  for (int i = 0; i < 40; ++i) {
    EXPECT_EQ(programs[i].key, "{P" + std::to_string(i) + "}");
    EXPECT_EQ(programs[i].display_icon, "C:\\Installer\\{P" + std::to_string(i) + "}\\icon.ico");
    EXPECT_EQ(programs[i].icon_source, 1);
  }
  EXPECT_EQ(programs[40].display_icon, "");
  EXPECT_EQ(programs[40].icon_source, 0);
}

// The registry's figure is the least the result can be, and a folder counts only when it holds
// more. With 6000 registered, the App folder's 3000 + 2000 = 5000 is too small, so the display
// icon's folder is measured and its 9000 taken. With 10000 registered nothing is larger and 10000
// stays.
TEST_F(Icons, SizeRisesToTheFirstFolderThatHoldsMore) {
  machine.put_file("C/Program Files/App/a.bin", std::string(3000, 'a'));
  machine.put_file("C/Program Files/App/sub/b.bin", std::string(2000, 'b'));
  machine.put_file("C/Other/c.bin", std::string(9000, 'c'));
  // The refused roots expect 0 although files lie under two of them: walking C:\Program Files
  // would report 5000 bytes that belong to App, and the drive root would add up everything. In the
  // drive root case the icon's folder is the root as well, so both candidates are refused.
  struct Case {
    std::string what, location, display_icon;
    std::uint64_t registry, size;
  } cases[] = {
      {"quoted location", "\"C:\\Program Files\\App\"", "", 1024, 5000},
      {"less than the registry: next folder", "C:\\Program Files\\App", "C:\\Other\\x.exe", 6000, 9000},
      {"nothing larger", "C:\\Program Files\\App", "", 10000, 10000},
      {"Program Files root refused", "C:\\Program Files", "", 0, 0},
      {"drive root refused", "C:\\", "C:\\x.exe", 0, 0},
      {"profile root refused", "C:\\Users\\someone", "", 0, 0},
      {"not a drive path", "Other", "", 0, 0},
  };
  for (const Case& c : cases) {
    ProgramInfo p = program("k");
    p.install_location = c.location;
    p.display_icon = c.display_icon;
    p.estimate_size = c.registry;
    // The same call settles both icon and size, so the size can be checked without any icon being
    // found.
    EXPECT_EQ(find_msi_product_icon(p).estimate_size, c.size) << c.what;
  }
}

TEST_F(Icons, TheWalkNeverFollowsLinksAndStopsAtItsLimit) {
  machine.put_file("C/App/a.bin", std::string(100, 'a'));
  machine.put_file("C/Big/b.bin", std::string(5000, 'b'));
  // Following these two links would add the 5000 bytes of b.bin twice to App's 100, once through
  // the folder and once through the file.
  fs::create_directory_symlink(machine.root() / "drives/C/Big", machine.root() / "drives/C/App/big-link");
  fs::create_symlink(machine.root() / "drives/C/Big/b.bin", machine.root() / "drives/C/App/file-link");
  EXPECT_EQ(folder_size("C:\\App"), 100u);
  // Ten files of one byte: a limit of 10 lets the walk finish with 10 bytes, while a limit of 9
  // gives no size at all rather than the sum so far.
  for (int i = 0; i < 10; ++i) machine.put_file("C/Many/f" + std::to_string(i), "x");
  EXPECT_EQ(folder_size("C:\\Many", 10), 10u);
  EXPECT_EQ(folder_size("C:\\Many", 9), std::nullopt);
  // A missing folder gives no value, which callers can tell apart from an empty folder's 0.
  EXPECT_EQ(folder_size("C:\\Missing"), std::nullopt);
}

// The check ignores case, takes either slash and a trailing one, and sees through ".." and a
// trailing dot, which Windows drops from names, so "C:\Program Files." is Program Files. Relative,
// empty and network paths are refused too, since they do not start at a drive.
TEST(SharedFolders, AreNeverWalked) {
  for (const char* path : {"C:\\", "c:/", "C:\\Windows", "C:\\WINDOWS\\System32\\", "C:\\Windows\\SysWOW64",
                           "C:\\Program Files", "C:\\Program Files (x86)\\", "D:\\Users", "C:\\Users\\bob",
                           "C:\\App\\..", "C:\\Program Files.", "relative", "", "\\\\server\\share"}) {
    EXPECT_TRUE(is_shared_system_folder(path)) << path;
  }
  // Folders below the shared ones may be walked, even under Windows. C:\Apps shows that an
  // ordinary folder directly under the drive is allowed.
  for (const char* path :
       {"C:\\Program Files\\App", "C:\\Users\\bob\\AppData\\Local\\App", "C:\\Windows\\Fonts\\x", "C:\\Apps"}) {
    EXPECT_FALSE(is_shared_system_folder(path)) << path;
  }
}

// The cache is the icons folder below the data directory, with one file per program, named by
// program_key_md5 and without an extension.
class IconCache : public Icons {
 protected:
  fs::path data_dir() const { return machine.root() / "data"; }
  fs::path cache() const { return data_dir() / "icons"; }
  // The name sets the cache file, so two programs in one test need different names to get separate
  // files.
  ProgramInfo with_icon(const std::string& name, const std::string& display_icon, std::uint8_t source = 0) {
    ProgramInfo p = program(name);
    p.display_icon = display_icon;
    p.icon_source = source;
    return p;
  }
};

TEST_F(IconCache, MakesEachIconOnceAsAPngDataUrl) {
  machine.put_file("C/App/app.exe", "exe");
  std::vector<ProgramInfo> programs = {with_icon("App", "C:\\App\\app.exe")};
  ASSERT_TRUE(build_program_icons_in(programs, data_dir()));
  const fs::path file = cache() / program_key_md5(programs[0]);
  const std::string png = read_all(file);
  // The two calls make separate temporaries with equal bytes, one giving the pointer and one the
  // size. Both live until the end of the statement, by which time the string has copied the bytes.
  EXPECT_EQ(png, std::string(reinterpret_cast<const char*>(encode_png(two_by_two())->data()),
                             encode_png(two_by_two())->size()));
  EXPECT_EQ(programs[0].icon,
            "data:image/png;base64," + base64_encode({reinterpret_cast<const unsigned char*>(png.data()), png.size()}));
  // The count is the proof of caching: it stays at 1 while the file is there and rises to 2 once
  // the file is emptied.
  EXPECT_EQ(icons.calls, 1);
  // A present file is only read.
  std::vector<ProgramInfo> again = {with_icon("App", "C:\\App\\app.exe")};
  ASSERT_TRUE(build_program_icons_in(again, data_dir()));
  EXPECT_EQ(icons.calls, 1);
  // This list started without icon data, so the URL can only have come from the cached file.
  EXPECT_EQ(again[0].icon, programs[0].icon);
  // An empty file is what a run that died left: it is made again.
  std::ofstream(file, std::ios::trunc).close();
  ASSERT_TRUE(build_program_icons_in(again, data_dir()));
  EXPECT_EQ(icons.calls, 2);
  EXPECT_EQ(read_all(file), png);
}

TEST_F(IconCache, ProductIconsAreCopiedWhenPngAndConvertedOtherwise) {
  // A 1x1 picture, unlike the 2x2 one the fake service gives, so finding these exact bytes in the
  // cache shows that the file was copied and not drawn anew.
  const std::string real_png(reinterpret_cast<const char*>(encode_png({1, 1, {1, 2, 3, 4}})->data()),
                             encode_png({1, 1, {1, 2, 3, 4}})->size());
  machine.put_file("C/I/p.png", real_png);
  // The length is passed because the literal holds NULs; without it the string would end at the
  // first one and be empty.
  machine.put_file("C/I/p.ico", std::string("\0\0\1\0", 4) + "ico bytes");
  // 1024 * 1024 + 1 = 1048577 bytes, one more than 1 MiB.
  machine.put_file("C/I/huge.ico", std::string(1024 * 1024 + 1, 'x'));
  // Source 1 marks the icon as a product icon, whose file is read and either copied or converted.
  std::vector<ProgramInfo> programs = {with_icon("Png", "C:\\I\\p.png", 1), with_icon("Ico", "C:\\I\\p.ico", 1),
                                       with_icon("Huge", "C:\\I\\huge.ico", 1)};
  ASSERT_TRUE(build_program_icons_in(programs, data_dir()));
  EXPECT_EQ(read_all(cache() / program_key_md5(programs[0])), real_png);
  const std::string converted = read_all(cache() / program_key_md5(programs[1]));
  EXPECT_TRUE(is_png(std::vector<std::uint8_t>(converted.begin(), converted.end())));
  // Too large to read: the program stays listed, without an icon.
  EXPECT_EQ(programs[2].display_name, "Huge");
  EXPECT_EQ(programs[2].icon, "");
  // A failed icon leaves no cache file, so there is no file for a later run to take as a finished
  // icon.
  EXPECT_FALSE(fs::exists(cache() / program_key_md5(programs[2])));
}

TEST_F(IconCache, AFailingWorkerKeepsTheRecordAndTheListItsOrder) {
  machine.put_file("C/App/a.exe", "exe");
  // Replaces the fixture's counting source, so icons.calls stays 0 here; the fixture's destructor
  // clears this one as well.
  set_file_icon_source([](const fs::path& path) -> std::optional<platform::IconImage> {
    if (path.filename() == "bad.exe") throw std::runtime_error("icon service failed");
    // A 3x3 picture needs 36 bytes and only 2 are given, so it fails in the encoder and not in the
    // icon service.
    if (path.filename() == "odd.exe") return platform::IconImage{3, 3, {1, 2}};  // does not encode
    return two_by_two();
  });
  machine.put_file("C/App/bad.exe", "exe");
  machine.put_file("C/App/odd.exe", "exe");
  // First and Last share one executable but not a name, so each has its own cache file. None has
  // no icon path at all.
  std::vector<ProgramInfo> programs = {with_icon("First", "C:\\App\\a.exe"), with_icon("Bad", "C:\\App\\bad.exe"),
                                       with_icon("Odd", "C:\\App\\odd.exe"), with_icon("None", ""),
                                       with_icon("Last", "C:\\App\\a.exe")};
  ASSERT_TRUE(build_program_icons_in(programs, data_dir()));
  ASSERT_EQ(programs.size(), 5u);
  std::vector<std::string> names;
  for (auto& p : programs) names.push_back(p.display_name);
  // A thrown exception or a failed encoding costs the program its icon only; the record keeps its
  // place and its display_icon.
  EXPECT_EQ(names, (std::vector<std::string>{"First", "Bad", "Odd", "None", "Last"}));
  EXPECT_NE(programs[0].icon, "");
  EXPECT_EQ(programs[1].icon, "");
  EXPECT_EQ(programs[1].display_icon, "C:\\App\\bad.exe");
  EXPECT_EQ(programs[2].icon, "");
  EXPECT_EQ(programs[3].icon, "");
  EXPECT_NE(programs[4].icon, "");
}

TEST_F(IconCache, CleanUpKeepsListedKeysDirectoriesAndNonUtf8Names) {
  fs::create_directories(cache() / "subdir");
  // This program has no icon path, so the file under its key survives because the program is
  // listed, not because it was made again.
  std::vector<ProgramInfo> programs = {with_icon("Kept", "")};
  const std::string kept = program_key_md5(programs[0]);
  for (const std::string& name : {kept, std::string("stale"), std::string("\xFF\xFE"), std::string(".x.tmp1")}) {
    std::ofstream(cache() / name) << "x";
  }
  ASSERT_TRUE(build_program_icons_in(programs, data_dir()));
  std::vector<std::string> left;
  for (auto& entry : fs::directory_iterator(cache())) left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  // std::string compares bytes as unsigned, so the name starting with 0xFF sorts last and the
  // hexadecimal key comes first.
  EXPECT_EQ(left, (std::vector<std::string>{kept, "subdir", "\xFF\xFE"}));

  // An empty list still runs the clean-up: the file kept a moment ago now belongs to no program
  // and goes, while the folder stays.
  std::vector<ProgramInfo> none;
  ASSERT_TRUE(build_program_icons_in(none, data_dir()));
  EXPECT_FALSE(fs::exists(cache() / kept));
  EXPECT_TRUE(fs::exists(cache() / "subdir"));
}

TEST_F(IconCache, AnIconsFileFailsBeforeAnyWorkerRuns) {
  machine.put_file("C/App/a.exe", "exe");
  fs::create_directories(data_dir());
  // A plain file where the icons folder should be makes creating the folder fail, even for a user
  // with full rights.
  std::ofstream(cache()) << "not a folder";
  std::vector<ProgramInfo> programs = {with_icon("App", "C:\\App\\a.exe")};
  Status done = build_program_icons_in(programs, data_dir());
  ASSERT_FALSE(done);
  EXPECT_NE(done.error().find("(os error "), std::string::npos) << done.error();
  // The folder is made before any icon is asked for, so a failure there costs no calls and leaves
  // the records as they were.
  EXPECT_EQ(icons.calls, 0);
  EXPECT_EQ(programs[0].icon, "");
  // The message says that the directory does not exist. It is the same for a missing path and for
  // a plain file, as the next check shows.
  EXPECT_EQ(clean_icon_cache(data_dir() / "missing", {}).error(), "目录不存在");
  EXPECT_EQ(clean_icon_cache(cache(), {}).error(), "目录不存在");
}

TEST_F(IconCache, NoDataDirectoryNeverTouchesTheWorkingDirectory) {
  machine.put_file("C/App/a.exe", "exe");
  const fs::path cwd = machine.root() / "cwd";
  fs::create_directories(cwd);
  std::ofstream(cwd / "precious") << "x";
  const fs::path before = fs::current_path();
  // An empty path joined with "icons" is the relative path "icons", which would land in the
  // working directory. The test moves there so that such a folder would show up.
  fs::current_path(cwd);
  std::vector<ProgramInfo> programs = {with_icon("App", "C:\\App\\a.exe")};
  Status done = build_program_icons_in(programs, fs::path());
  // The working directory belongs to the whole process, so it is put back before the checks and
  // before the machine's folder is removed.
  fs::current_path(before);
  // Having no data directory is not an error: the call succeeds and the programs simply get no
  // icon.
  EXPECT_TRUE(done);
  EXPECT_TRUE(fs::exists(cwd / "precious"));
  EXPECT_FALSE(fs::exists(cwd / "icons"));
  EXPECT_EQ(programs[0].icon, "");
}

}  // namespace
}  // namespace vemora

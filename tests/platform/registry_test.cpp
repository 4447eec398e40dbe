// The registry stand-in read through the registry interface, with entries
// written by the shell helper the test installers use.
#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/drive_path.h"
#include "platform/posix.registry_names.h"
#include "platform/registry.h"
#include "platform/temp_machine.h"

namespace vemora::platform {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The path without its root, as open_registry_key takes it; the helper script wants the root in
// front, which uninstall_key adds.
const std::string uninstall = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
const std::string uninstall_key = "HKLM\\" + uninstall;

// Throws on failure because gtest's ASSERT macros work only in functions that return void. The
// exception fails the calling test and carries the system's text.
std::unique_ptr<RegistryKey> open_or_fail(RegistryRoot root, const std::string& path) {
  auto key = open_registry_key(root, path, key_read | key_wow64_64key);
  if (!key) throw std::runtime_error(key.error());
  return std::move(key).value();
}

// Walks the indexes from 0 until there is no entry. An entry that exists but cannot be read keeps
// its place as "<error>", so positions in the result match subkey indexes.
std::vector<std::string> subkey_names(RegistryKey& key) {
  std::vector<std::string> names;
  for (std::uint32_t i = 0;; ++i) {
    auto entry = key.subkey(i);
    if (!entry) break;
    names.push_back(entry->ok() ? entry->value() : "<error>");
  }
  return names;
}

// The sign @ and the dot are escaped only at the start of a name: "@home" becomes "%40home" while
// "a@b" stays. A leading @ marks value files, so a key's folder must not begin with one. The NUL
// case gives its length of 3, as the literal would otherwise end after the "a".
TEST(RegistryNames, EncodeAndDecodeEveryEscapedCharacter) {
  struct Case {
    std::string name;
    std::string file_name;
  } cases[] = {
      {"{GUID-1}", "{GUID-1}"}, {"a/b", "a%2Fb"}, {"100%", "100%25"},
      {"@home", "%40home"},     {"a@b", "a@b"},   {".hidden", "%2Ehidden"},
      {"a.b", "a.b"},           {"", ""},         {std::string("a\0b", 3), "a%00b"},
      {"微信", "微信"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(encode_registry_name(c.name), c.file_name) << c.name;
    EXPECT_EQ(decode_registry_name(c.file_name), c.name) << c.file_name;
  }
  EXPECT_EQ(decode_registry_name("%FF"), std::nullopt);  // not UTF-8
  EXPECT_EQ(decode_registry_name("50%"), "50%");         // a bare % is kept
}

// A value file is named @, then the value's name, a dot and the type, which is a plain number when
// it has no REG_ name. The type follows the last dot, so "@v.1.11" is the value "v.1" of type 11.
// A name without the @, with an unknown type or with no type is refused.
TEST(RegistryNames, ValueFileNamesCarryTheType) {
  EXPECT_EQ(value_file_name("DisplayName", reg_sz), "@DisplayName.REG_SZ");
  EXPECT_EQ(value_file_name("", reg_dword), "@.REG_DWORD");
  EXPECT_EQ(value_file_name("v.1", 11), "@v.1.11");
  auto parsed = parse_value_file_name("@v.1.11");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->name, "v.1");
  EXPECT_EQ(parsed->type, 11u);
  EXPECT_FALSE(parse_value_file_name("DisplayName.REG_SZ"));
  EXPECT_FALSE(parse_value_file_name("@DisplayName.REG_TEXT"));
  EXPECT_FALSE(parse_value_file_name("@DisplayName"));
}

TEST(RegistryNames, WindowsOrderIgnoresCaseAndComparesUtf16Units) {
  // Plain byte order would put "C" before "a2" and "b"; ignoring case puts it after them.
  std::vector<std::string> names = {"b", "A", "_x", "C", "a2", "\xEF\xBC\xA1", "\xF0\x9F\x98\x80"};
  std::sort(names.begin(), names.end(), [](auto& a, auto& b) { return registry_order_less(a, b); });
  // "_" (0x5F) sorts after the upper-cased letters; a supplementary character
  // (surrogates 0xD83D...) before U+FF21, unlike their UTF-8 byte order.
  EXPECT_EQ(names, (std::vector<std::string>{"A", "a2", "b", "C", "_x", "\xF0\x9F\x98\x80", "\xEF\xBC\xA1"}));
}

// The set command takes readable text and converts it to the type's bytes, while set-raw stores
// the given hex bytes as they are. Strings become UTF-16 with the low byte first and a closing
// zero unit.
TEST(RegistryStandIn, HelperWritesRawBytesOfEveryType) {
  test::TempMachine machine;
  const std::string app = uninstall_key + "\\{App}";
  machine.reg({"set", app, "DisplayName", "REG_SZ", "微信"});
  machine.reg({"set", app, "Path", "REG_EXPAND_SZ", "%SystemRoot%"});
  // Each string ends with a zero unit and one more closes the list: A, 0, B, 0, 0 make 10 bytes.
  machine.reg({"set", app, "Lines", "REG_MULTI_SZ", "A", "B"});
  // The largest 32-bit number, so all four bytes are FF; the next line shows that hex input is
  // accepted as well.
  machine.reg({"set", app, "Size", "REG_DWORD", "4294967295"});
  machine.reg({"set", app, "Small", "REG_DWORD", "0x10"});
  machine.reg({"set", app, "Big", "REG_DWORD_BIG_ENDIAN", "1"});
  machine.reg({"set", app, "Blob", "REG_BINARY", "00 ff 7f"});
  // Three bytes are no whole number of UTF-16 units and have no closing zero. They must still come
  // back unchanged under REG_SZ.
  machine.reg({"set-raw", app, "Odd", "REG_SZ", "41 00 42"});
  machine.reg({"set-raw", app, "Qword", "11", "0102030405060708"});
  // The empty name is the key's default value.
  machine.reg({"set", app, "", "REG_SZ", "default"});

  auto key = open_or_fail(RegistryRoot::local_machine, uninstall + "\\{App}");
  struct Case {
    std::string name;
    std::uint32_t type;
    Bytes data;
  } cases[] = {
      {.name = "DisplayName", .type = reg_sz, .data = {0xAE, 0x5F, 0xE1, 0x4F, 0, 0}},  // 微 U+5FAE, 信 U+4FE1
      {.name = "Path", .type = reg_expand_sz, .data = {'%', 0,   'S', 0,   'y', 0,   's', 0,   't', 0,   'e', 0, 'm',
                                                       0,   'R', 0,   'o', 0,   'o', 0,   't', 0,   '%', 0,   0, 0}},
      {.name = "Lines", .type = reg_multi_sz, .data = {'A', 0, 0, 0, 'B', 0, 0, 0, 0, 0}},
      {.name = "Size", .type = reg_dword, .data = {0xFF, 0xFF, 0xFF, 0xFF}},
      {.name = "Small", .type = reg_dword, .data = {0x10, 0, 0, 0}},
      {.name = "Big", .type = reg_dword_big_endian, .data = {0, 0, 0, 1}},
      {.name = "Blob", .type = reg_binary, .data = {0x00, 0xFF, 0x7F}},
      {.name = "Odd", .type = reg_sz, .data = {0x41, 0x00, 0x42}},
      {.name = "Qword", .type = 11, .data = {1, 2, 3, 4, 5, 6, 7, 8}},
      {.name = "", .type = reg_sz, .data = {'d', 0, 'e', 0, 'f', 0, 'a', 0, 'u', 0, 'l', 0, 't', 0, 0, 0}},
  };
  for (const Case& c : cases) {
    auto value = key->value(c.name);
    ASSERT_TRUE(value) << c.name;
    EXPECT_EQ(value->type, c.type) << c.name;
    EXPECT_EQ(value->data, c.data) << c.name;
  }
  EXPECT_FALSE(key->value("Missing"));
  // A value set again under another type replaces the old one.
  machine.reg({"set", app, "displayname", "REG_EXPAND_SZ", "x"});
  auto reread = open_or_fail(RegistryRoot::local_machine, uninstall + "\\{App}");
  // The second set spelled the name in lower case, so this also shows that it replaced the
  // existing value instead of adding another beside it.
  EXPECT_EQ(reread->value("DisplayName")->type, reg_expand_sz);
}

TEST(RegistryStandIn, KeysAndValuesMatchWithoutRegardToCase) {
  test::TempMachine machine;
  machine.reg(
      {"set", "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tool", "Publisher", "REG_SZ", "Me"});
  auto key = open_or_fail(RegistryRoot::current_user, "SOFTWARE\\MICROSOFT\\windows\\CurrentVersion\\Uninstall");
  // Opened relative to the Uninstall key, so the case rule holds for a child lookup as well as for
  // a full path.
  auto tool = key->open("tool", key_read);
  ASSERT_TRUE(tool) << tool.error();
  EXPECT_TRUE((*tool)->value("PUBLISHER"));
  // The helper finds the existing parts too rather than making a twin.
  machine.reg({"set", uninstall_key + "\\A", "X", "REG_DWORD", "1"});
  // Every part of this path differs in case from the one just written, including the last, "a".
  machine.reg({"set", "HKLM\\software\\microsoft\\WINDOWS\\currentversion\\uninstall\\a", "Y", "REG_DWORD", "2"});
  auto lm = open_or_fail(RegistryRoot::local_machine, uninstall);
  // One subkey, which keeps the spelling it was first created with.
  EXPECT_EQ(subkey_names(*lm), (std::vector<std::string>{"A"}));
}

// Names sort by their decoded form: the digit first, then letters regardless of case, then the
// braces, with {a1} before {B2}. The folder whose name cannot be decoded comes last as an error,
// at index 6, and does not stop the listing.
TEST(RegistryStandIn, SubkeysEnumerateInWindowsOrderAndBadEntriesAreErrors) {
  test::TempMachine machine;
  for (std::string name : {"zeta", "Beta", "alpha", "{B2}", "{a1}", "50%/x"}) {
    machine.reg({"add-key", uninstall_key + "\\" + name});
  }
  std::filesystem::path dir = machine.root() / "registry" / "HKEY_LOCAL_MACHINE" / "SOFTWARE" / "Microsoft" /
                              "Windows" / "CurrentVersion" / "Uninstall";
  std::filesystem::create_directory(dir / "\xFF\xFE");                     // not UTF-8
  std::filesystem::create_directory_symlink(dir / "alpha", dir / "link");  // links are no keys
  // Subkeys are folders, so a plain file beside them must not be listed.
  std::ofstream(dir / "stray-file") << "x";

  auto key = open_or_fail(RegistryRoot::local_machine, uninstall);
  EXPECT_EQ(subkey_names(*key),
            (std::vector<std::string>{"50%/x", "alpha", "Beta", "zeta", "{a1}", "{B2}", "<error>"}));
  // The entry is present but holds an error, which is different from the missing entry that marks
  // the end of the list.
  auto bad = key->subkey(6);
  ASSERT_TRUE(bad && !bad->ok());
  EXPECT_EQ(bad->error(), "Invalid or incomplete multibyte or wide character (os error 84)");
  // The link is missing from the listing, and asking for it by name must not get round that.
  EXPECT_FALSE(key->open("link", key_read));
  EXPECT_TRUE(key->open("50%/x", key_read));
}

TEST(RegistryStandIn, LastWriteTimeIsTheLatestOfKeyAndValues) {
  test::TempMachine machine;
  const std::string app = uninstall_key + "\\App";
  machine.reg({"set", app, "DisplayName", "REG_SZ", "App"});
  // Sets a known time in place of the moment of writing, so the check can be exact.
  machine.reg({"touch", app, "2020-01-02 03:04:05 UTC"});
  auto key = open_or_fail(RegistryRoot::local_machine, uninstall + "\\App");
  // 2020-01-02T03:04:05Z as a FILETIME.
  constexpr std::uint64_t touched = (1577934245ull * 10000000ull) + 116444736000000000ull;
  // A FILETIME counts steps of 100 ns from 1601. The seconds since 1970 are multiplied by
  // 10,000,000 and 116444736000000000, the steps between 1601 and 1970, is added.
  EXPECT_EQ(key->last_write_time().value(), touched);

  // A value written later moves the key's time along with it.
  std::filesystem::path value_file = machine.root() / "registry" / "HKEY_LOCAL_MACHINE" / "SOFTWARE" / "Microsoft" /
                                     "Windows" / "CurrentVersion" / "Uninstall" / "App" / "@DisplayName.REG_SZ";
  struct timespec times[2] = {{1700000000, 0}, {1700000000, 500}};
  // Changes the value file alone. The key itself keeps its 2020 time, so the later time can only
  // come from the value.
  ASSERT_EQ(utimensat(AT_FDCWD, value_file.c_str(), times, 0), 0);
  auto again = open_or_fail(RegistryRoot::local_machine, uninstall + "\\App");
  // The 500 ns in the file's time are 5 steps of 100 ns.
  EXPECT_EQ(again->last_write_time().value(), 1700000000ull * 10000000ull + 5 + 116444736000000000ull);
}

TEST(RegistryStandIn, MissingLocationsFailWithTheSystemText) {
  test::TempMachine machine;
  // A fresh machine has no Uninstall key yet. Asking for the 32-bit view must give the same plain
  // system text.
  auto missing = open_registry_key(RegistryRoot::local_machine, uninstall, key_read | key_wow64_32key);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
  machine.reg({"add-key", uninstall_key});
  EXPECT_TRUE(open_registry_key(RegistryRoot::local_machine, uninstall, key_read));
  // The key was added under HKLM, and the two roots are separate trees.
  EXPECT_FALSE(open_registry_key(RegistryRoot::current_user, uninstall, key_read));
}

TEST(RegistryStandIn, HelperDeletesKeysAndValues) {
  test::TempMachine machine;
  const std::string app = uninstall_key + "\\App";
  machine.reg({"set", app, "A", "REG_SZ", "1"});
  machine.reg({"set", app, "B", "REG_SZ", "2"});
  // Lower case on purpose: deleting a value follows the same case rule as reading one, and B must
  // survive it.
  machine.reg({"delete-value", app, "a"});
  auto key = open_or_fail(RegistryRoot::local_machine, uninstall + "\\App");
  EXPECT_FALSE(key->value("A"));
  EXPECT_TRUE(key->value("B"));
  // Removes the key together with the value B that is still in it.
  machine.reg({"delete", app});
  EXPECT_FALSE(open_registry_key(RegistryRoot::local_machine, uninstall + "\\App", key_read));
  machine.reg({"delete", app});  // already gone: no failure
}

// Installers run side by side; each creating the same missing parent keys
// must still succeed, as registry writes do on Windows.
TEST(RegistryStandIn, HelperWritersSideBySideAllSucceed) {
  // Nothing exists below the root yet, so the 16 writers compete to create the same chain of
  // parent folders.
  test::TempMachine machine;
  constexpr int writers = 16;
  std::atomic<int> failed{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < writers; ++i) {
    // i is captured by value because the loop goes on changing it while the threads run.
    threads.emplace_back([&, i] {
      try {
        machine.reg({"set", uninstall_key + "\\App" + std::to_string(i), "DisplayName", "REG_SZ", "x"});
      } catch (const std::exception&) {
        // An exception that left the thread function would end the whole test program, so it is
        // counted here and checked after the join.
        ++failed;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failed.load(), 0);
  auto key = open_or_fail(RegistryRoot::local_machine, uninstall);
  // Also catches lost writes: had two writers made separate parents, fewer than 16 names would
  // show up under this one.
  EXPECT_EQ(subkey_names(*key).size(), static_cast<std::size_t>(writers));
}

// The drive letter is upper-cased, both slashes separate, and a trailing slash is dropped. A ".."
// stops at the drive's root, so "C:\..\..\etc\passwd" stays inside the C folder. Text that is no
// absolute drive path, such as "C:relative", a native path or an unexpanded variable, comes back
// unchanged.
TEST(DrivePath, DrivePathsMapUnderTheMachineRoot) {
  test::TempMachine machine;
  const std::filesystem::path c = machine.root() / "drives" / "C";
  struct Case {
    std::string path;
    std::filesystem::path native;
  } cases[] = {
      {"C:\\Program Files\\App\\app.exe", c / "Program Files" / "App" / "app.exe"},
      {"c:/Program Files/App/", c / "Program Files" / "App"},
      {"C:\\a\\.\\b\\..\\c.exe", c / "a" / "c.exe"},
      {"C:\\..\\..\\etc\\passwd", c / "etc" / "passwd"},
      {"C:", c},
      {"d:\\x", machine.root() / "drives" / "D" / "x"},
      {"/home/user/Downloads/setup.exe", "/home/user/Downloads/setup.exe"},
      {"relative\\app.exe", "relative\\app.exe"},
      {"C:relative", "C:relative"},
      {"%ProgramFiles%\\App", "%ProgramFiles%\\App"},
      {"", ""},
  };
  for (const Case& item : cases) EXPECT_EQ(native_path(item.path), item.native) << item.path;
  EXPECT_EQ(drive_root('e'), machine.root() / "drives" / "E");
}

// The shell helper and native_path each do this mapping on their own. If they differed, test
// installers would write files where the program does not look.
TEST(DrivePath, HelperAndProgramAgreeOnTheDriveFolder) {
  test::TempMachine machine;
  std::string command = test::shell_quote(std::string(VEMORA_SOURCE_DIR) + "/tools/registry/registry.sh") +
                        " drive 'C:\\Program Files\\App\\app.exe'";
  FILE* out = popen(command.c_str(), "r");
  ASSERT_NE(out, nullptr);
  char buffer[4096] = {};
  // Uses the number of bytes that fread returned as the length, so no terminator is needed.
  std::string printed(buffer, fread(buffer, 1, sizeof buffer, out));
  // pclose gives the script's exit status, so a helper that printed the right path but failed is
  // caught too.
  ASSERT_EQ(pclose(out), 0);
  EXPECT_EQ(printed, native_path("C:\\Program Files\\App\\app.exe").string() + "\n");
}

}  // namespace
}  // namespace vemora::platform

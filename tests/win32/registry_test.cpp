// The registry reader against the real registry: entries written here in
// both views and under the current user, read back through the scan.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "temp_folder.h"
#include "utils/program/icon_path.h"
#include "utils/program/installed_programs.h"

namespace vemora {
namespace {

using platform::RegistryRoot;

// Writes entries to the real registry and reads them back through list_installed_programs,
// open_registry_key and find_msi_product_icon. An Entry creates its key when constructed and
// deletes it when destroyed, so it must stay in scope until the reading is done. Most tests write
// under HKEY_LOCAL_MACHINE and so need the right to do that. Names from unique_key keep the
// entries apart from installed programs and from other runs.
const std::wstring uninstall_64 = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
// Written without a view flag at its literal place: what a 32-bit
// installer's entry looks like from the 64-bit side.
const std::wstring uninstall_32 = L"SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// The process id separates runs going on at the same time, and the tick count separates later
// ones. Keys made within the same tick differ only by their stem, so each call in a test needs its
// own.
std::wstring unique_key(const wchar_t* stem) {
  return std::wstring(stem) + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount64());
}

// Owns one open key and the registry entry behind it. It cannot be copied, since two destructors
// would then close and delete the same key. The key is opened in the 64-bit view, so a path with
// WOW6432Node in it is taken literally.
class Entry {
 public:
  Entry(HKEY root, std::wstring path) : root_(root), path_(std::move(path)) {
    const LSTATUS status =
        RegCreateKeyExW(root_, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &key_, nullptr);
    // EXPECT rather than ASSERT, because ASSERT returns a void expression on failure, which a
    // constructor does not allow.
    EXPECT_EQ(status, ERROR_SUCCESS);
  }
  ~Entry() {
    RegCloseKey(key_);
    // Uses the same view flag as the creation, or another key could be meant. Only this last key
    // of the path is deleted, and that works only while it has no subkeys.
    RegDeleteKeyExW(root_, path_.c_str(), KEY_WOW64_64KEY, 0);
  }
  Entry(const Entry&) = delete;
  Entry& operator=(const Entry&) = delete;

  void text(const wchar_t* name, const std::wstring& value, DWORD type = REG_SZ) {
    // The size is in bytes and includes the closing NUL: L"x" is stored as 4 bytes.
    const auto bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
    ASSERT_EQ(RegSetValueExW(key_, name, 0, type, reinterpret_cast<const BYTE*>(value.c_str()), bytes), ERROR_SUCCESS);
  }
  void dword(const wchar_t* name, DWORD value) {
    ASSERT_EQ(RegSetValueExW(key_, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value),
              ERROR_SUCCESS);
  }

 private:
  HKEY root_;
  std::wstring path_;
  HKEY key_ = nullptr;
};

// Converts in two calls, the first to measure and the second to fill. The length is passed
// explicitly, so n counts no closing NUL. Empty text makes both calls return 0 and gives an empty
// string.
std::string utf8(const std::wstring& text) {
  const int n =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

// Returns the first match, or null if there is none. The pointer leads into the given vector, so
// it is valid only while that vector lives unchanged.
const ProgramInfo* named(const std::vector<ProgramInfo>& programs, const std::string& name) {
  auto found =
      std::find_if(programs.begin(), programs.end(), [&](const ProgramInfo& p) { return p.display_name == name; });
  return found == programs.end() ? nullptr : &*found;
}

TEST(Win32Registry, TheScanReadsBothViewsAndTheUser) {
  const std::wstring only64 = unique_key(L"vemora-64"), only32 = unique_key(L"vemora-32");
  const std::wstring shared = unique_key(L"vemora-shared"), hidden = unique_key(L"vemora-hidden");
  const std::wstring name64 = L"测试 64 " + only64, name32 = L"测试 32 " + only32;
  const std::wstring shared_name = L"共享 " + shared, hidden_name = L"隐藏 " + hidden;

  Entry a(HKEY_LOCAL_MACHINE, uninstall_64 + only64);
  a.text(L"DisplayName", name64);
  a.text(L"DisplayVersion", L"6.4");
  // Quoted and followed by an icon index; the scan must return the bare path, without the quotes
  // and the ",0".
  a.text(L"DisplayIcon", L"\"C:\\Program Files\\应用\\app.exe\",0");
  a.text(L"InstallDate", L"20240131");
  // The largest DWORD. The scan turns kilobytes into bytes, 4294967295 * 1024 = 4398046510080,
  // which would overflow 32-bit arithmetic.
  a.dword(L"EstimatedSize", 4294967295u);
  Entry b(HKEY_LOCAL_MACHINE, uninstall_32 + only32);
  b.text(L"DisplayName", name32);
  // A REG_EXPAND_SZ value must be read as text too. It has no %name% part, so it comes back
  // unchanged.
  b.text(L"UninstallString", L"MsiExec.exe /X{00000000-0000-0000-0000-000000000001}", REG_EXPAND_SZ);
  // One name in all three places: the user's entry wins.
  Entry c64(HKEY_LOCAL_MACHINE, uninstall_64 + shared);
  c64.text(L"DisplayName", shared_name);
  c64.text(L"DisplayVersion", L"from 64");
  Entry c32(HKEY_LOCAL_MACHINE, uninstall_32 + shared);
  c32.text(L"DisplayName", shared_name);
  c32.text(L"DisplayVersion", L"from 32");
  Entry cu(HKEY_CURRENT_USER, uninstall_64 + shared);
  cu.text(L"DisplayName", shared_name);
  cu.text(L"DisplayVersion", L"from user");
  // SystemComponent 1 as a DWORD hides; as text it does not.
  Entry h(HKEY_LOCAL_MACHINE, uninstall_64 + hidden);
  h.text(L"DisplayName", hidden_name);
  h.dword(L"SystemComponent", 1);
  Entry t(HKEY_LOCAL_MACHINE, uninstall_32 + hidden + L"-text");
  t.text(L"DisplayName", hidden_name + L" text");
  t.text(L"SystemComponent", L"1");

  const auto programs = list_installed_programs();
  const ProgramInfo* p64 = named(programs, utf8(name64));
  ASSERT_NE(p64, nullptr);
  EXPECT_EQ(p64->key, utf8(only64));
  EXPECT_EQ(p64->display_version, "6.4");
  EXPECT_EQ(p64->display_icon, "C:\\Program Files\\应用\\app.exe");
  EXPECT_EQ(p64->exe_path, p64->display_icon);
  EXPECT_EQ(p64->install_date, "2024-01-31");
  EXPECT_EQ(p64->estimate_size, 4398046510080ull);
  // The key was written just now: its last-write time is today's.
  const auto now = static_cast<std::uint64_t>(time(nullptr));
  EXPECT_LE(p64->modified, now + 1);
  // Allows the key to be up to 120 seconds old, for a slow scan; the line above allows one second
  // ahead.
  EXPECT_GE(p64->modified + 120, now);

  const ProgramInfo* p32 = named(programs, utf8(name32));
  ASSERT_NE(p32, nullptr);
  EXPECT_EQ(p32->uninstall_string, "MsiExec.exe /X{00000000-0000-0000-0000-000000000001}");

  const ProgramInfo* both = named(programs, utf8(shared_name));
  ASSERT_NE(both, nullptr);
  EXPECT_EQ(both->display_version, "from user");
  // named() stops at the first match, so the count is needed to show that the two machine entries
  // were dropped and not merely listed later.
  EXPECT_EQ(std::count_if(programs.begin(), programs.end(),
                          [&](const ProgramInfo& p) { return p.display_name == utf8(shared_name); }),
            1);

  EXPECT_EQ(named(programs, utf8(hidden_name)), nullptr);
  EXPECT_NE(named(programs, utf8(hidden_name + L" text")), nullptr);
}

// The view flag reaches the system: the 64-bit entry is not in the 32-bit
// view, and the 32-bit one is found there without its WOW6432Node prefix.
TEST(Win32Registry, ViewFlagsSelectTheView) {
  const std::wstring only64 = unique_key(L"vemora-view64"), only32 = unique_key(L"vemora-view32");
  Entry a(HKEY_LOCAL_MACHINE, uninstall_64 + only64);
  a.text(L"DisplayName", L"x");
  Entry b(HKEY_LOCAL_MACHINE, uninstall_32 + only32);
  b.text(L"DisplayName", L"y");
  const std::string plain = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
  // The path is the same in all four calls below, so only the view flag can decide which entry is
  // found.
  const auto read64 = platform::key_read | platform::key_wow64_64key;
  const auto read32 = platform::key_read | platform::key_wow64_32key;
  EXPECT_TRUE(platform::open_registry_key(RegistryRoot::local_machine, plain + utf8(only64), read64).ok());
  EXPECT_FALSE(platform::open_registry_key(RegistryRoot::local_machine, plain + utf8(only64), read32).ok());
  EXPECT_TRUE(platform::open_registry_key(RegistryRoot::local_machine, plain + utf8(only32), read32).ok());
  EXPECT_FALSE(platform::open_registry_key(RegistryRoot::local_machine, plain + utf8(only32), read64).ok());
}

TEST(Win32Registry, ValuesKeepTheirTypeAndBytes) {
  const std::wstring name = unique_key(L"vemora-values");
  Entry e(HKEY_CURRENT_USER, L"SOFTWARE\\" + name);
  e.text(L"Text", L"中", REG_SZ);
  e.text(L"Expand", L"%SystemRoot%", REG_EXPAND_SZ);
  e.dword(L"Number", 0x01020304);
  auto key = platform::open_registry_key(RegistryRoot::current_user, "SOFTWARE\\" + utf8(name), platform::key_read);
  ASSERT_TRUE(key.ok()) << key.error();
  auto text = (*key)->value("text");  // names match without regard to case
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(text->type, platform::reg_sz);
  // The character is U+4E2D, stored low byte first as 2D 4E. The two zero bytes are the closing
  // NUL, which the reader keeps as part of the data.
  EXPECT_EQ(text->data, (std::vector<std::uint8_t>{0x2D, 0x4E, 0, 0}));
  // The type must stay distinct from plain text, so that a caller can tell which values hold
  // variables to expand.
  EXPECT_EQ((*key)->value("Expand")->type, platform::reg_expand_sz);
  auto number = (*key)->value("Number");
  ASSERT_TRUE(number.has_value());
  EXPECT_EQ(number->type, platform::reg_dword);
  // A DWORD is stored low byte first, so 0x01020304 reads as 4, 3, 2, 1.
  EXPECT_EQ(number->data, (std::vector<std::uint8_t>{4, 3, 2, 1}));
  EXPECT_FALSE((*key)->value("Missing").has_value());
  EXPECT_TRUE((*key)->last_write_time().ok());

  // The parent key exists but this subkey was never created, so the system reports error 2.
  auto missing =
      platform::open_registry_key(RegistryRoot::current_user, "SOFTWARE\\" + utf8(name) + "\\无", platform::key_read);
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().find("(os error 2)"), std::string::npos) << missing.error();
}

// The installer's product icons: the 64-bit registration first, whose
// first product naming the key points to a missing file, so the 32-bit
// registration's icon is taken.
TEST(Win32Registry, ProductIconsComeFromBothRegistrations) {
  test::TempFolder dir;
  const std::wstring code = unique_key(L"{VEMORA-PRODUCT}");
  // The unique code is part of both icon file names as well as both product key names.
  const std::filesystem::path icon = dir.path() / (code + L" 图标.ico");
  std::ofstream(icon, std::ios::binary) << "icon bytes";
  Entry missing(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes\\Installer\\Products\\" + code);
  // This file is never created, so the 64-bit registration offers a path that leads nowhere.
  missing.text(L"ProductIcon", (dir.path() / (code + L" 没有.ico")).wstring());
  Entry present(HKEY_LOCAL_MACHINE, L"SOFTWARE\\WOW6432Node\\Classes\\Installer\\Products\\" + code);
  present.text(L"ProductIcon", icon.wstring());

  ProgramInfo program;
  program.key = utf8(code);
  // The program's own icon is missing from the disk as well, which leaves the product
  // registrations as the source.
  program.display_icon = dir.utf8(L"已删除.exe");
  const ProgramInfo resolved = find_msi_product_icon(program);
  // Both checks matter: the path shows which registration was used, and icon_source shows that the
  // icon was recorded as coming from a product.
  EXPECT_EQ(resolved.display_icon, dir.utf8(icon.filename()));
  EXPECT_EQ(resolved.icon_source, icon_from_product);
}

}  // namespace
}  // namespace vemora

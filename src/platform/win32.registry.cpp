// The registry itself: keys opened with the caller's access mask (the
// 64-bit and 32-bit views included), values read as raw bytes and type.
#include <windows.h>

#include <vector>

#include "platform/registry.h"
#include "platform/win32.wide_text.h"

namespace vemora::platform {
namespace {

// Longest key name the registry allows, plus its NUL.
constexpr DWORD max_key_name = 256;

// Registry functions return their error code directly and do not report it through GetLastError,
// so the status has to be passed in.
Error registry_error(LSTATUS status) { return make_error(win32::os_error_text(static_cast<DWORD>(status))); }

HKEY root_handle(RegistryRoot root) {
  return root == RegistryRoot::local_machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

// Owns one open registry key and closes it on destruction. Keys opened from it have handles of
// their own and stay usable after this one is gone.
class Win32Key final : public RegistryKey {
 public:
  explicit Win32Key(HKEY key) : key_(key) {}
  ~Win32Key() override { RegCloseKey(key_); }
  Win32Key(const Win32Key&) = delete;
  Win32Key& operator=(const Win32Key&) = delete;

  // Callers count up from index 0 until nullopt, which means the end of the list. Any other
  // failure comes back as an entry holding the error, so it is not mistaken for the end. Adding or
  // deleting subkeys meanwhile can shift the indexes.
  std::optional<SubkeyEntry> subkey(std::uint32_t index) override {
    wchar_t name[max_key_name];
    // Goes in as the buffer's size with room for the NUL and comes out as the name's length
    // without it: 256 in, 3 out for "Run".
    DWORD length = max_key_name;
    const LSTATUS status = RegEnumKeyExW(key_, index, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) return std::nullopt;
    if (status != ERROR_SUCCESS) return SubkeyEntry(registry_error(status));
    return SubkeyEntry(win32::utf8(std::wstring_view(name, length)));
  }

  Result<std::unique_ptr<RegistryKey>> open(const std::string& path, std::uint32_t access) override {
    return open_below(key_, path, access);
  }

  std::optional<RegistryValue> value(const std::string& name) override {
    const std::wstring wide_name = win32::wide(name);
    // The value may grow between asking its size and reading it.
    for (int attempt = 0; attempt < 4; ++attempt) {
      DWORD type = 0;
      DWORD size = 0;
      LSTATUS status = RegQueryValueExW(key_, wide_name.c_str(), nullptr, &type, nullptr, &size);
      // A missing value and one that may not be read both answer nullopt.
      if (status != ERROR_SUCCESS) return std::nullopt;
      RegistryValue value;
      value.data.resize(size);
      status = RegQueryValueExW(key_, wide_name.c_str(), nullptr, &type,
                                value.data.empty() ? nullptr : value.data.data(), &size);
      // The value outgrew the buffer after its size was asked, so the next round asks again; after
      // four such rounds the value counts as unreadable.
      if (status == ERROR_MORE_DATA) continue;
      if (status != ERROR_SUCCESS) return std::nullopt;
      // The value may also have shrunk. The second call set `size` to the bytes really read, and
      // the surplus is cut off.
      value.data.resize(size);
      value.type = type;
      return value;
    }
    return std::nullopt;
  }

  Result<std::uint64_t> last_write_time() override {
    FILETIME written{};
    const LSTATUS status = RegQueryInfoKeyW(key_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                            nullptr, nullptr, nullptr, &written);
    if (status != ERROR_SUCCESS) return registry_error(status);
    return (static_cast<std::uint64_t>(written.dwHighDateTime) << 32) | written.dwLowDateTime;
  }

  // Shared by open and open_registry_key, so a root and an opened key serve equally as parent. The
  // new handle is owned by the returned object.
  static Result<std::unique_ptr<RegistryKey>> open_below(HKEY parent, const std::string& path, std::uint32_t access) {
    HKEY opened = nullptr;
    const LSTATUS status = RegOpenKeyExW(parent, win32::wide(path).c_str(), 0, static_cast<REGSAM>(access), &opened);
    if (status != ERROR_SUCCESS) return registry_error(status);
    return std::unique_ptr<RegistryKey>(std::make_unique<Win32Key>(opened));
  }

 private:
  HKEY key_;
};

}  // namespace

Result<std::unique_ptr<RegistryKey>> open_registry_key(RegistryRoot root, const std::string& path,
                                                       std::uint32_t access) {
  return Win32Key::open_below(root_handle(root), path, access);
}

}  // namespace vemora::platform

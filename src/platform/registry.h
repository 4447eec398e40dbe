// Read-only access to the system registry.
//
// A key is opened under a root by a backslash-separated path and an access
// mask (the Windows KEY_* bits, 64-bit and 32-bit view flags included). An
// open key enumerates its subkeys by index, in the registry's own order
// (case-insensitive alphabetical), reads values as their raw bytes and
// type, and tells its last-write time. Names cross this interface as UTF-8;
// value data stays exactly as stored (UTF-16LE strings, DWORDs in their
// byte order), so the callers decode it themselves and treat odd lengths,
// embedded NULs and lone surrogates the same way on every platform.
// Keys are independent handles: any thread may open and read keys at the
// same time; one key object is used by one thread at a time.
//
// On Linux a file-backed stand-in of ours plays the registry:
//
//   <machine root>/registry/<ROOT>/<key>/<key>/.../@<value>.<TYPE>
//
// - <machine root> is $VEMORA_MACHINE_ROOT when it is an absolute path,
//   else $XDG_DATA_HOME/vemora-machine (or ~/.local/share/vemora-machine);
//   the drive folders of drive_path.h live beside "registry" under it.
// - <ROOT> is HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER; the key path below
//   it is the registry path with "\" as "/". The 32-bit and 64-bit views
//   are not redirected: "SOFTWARE\WOW6432Node\..." is a folder of its own,
//   which is what the two views look like from outside on Windows.
// - A key is a folder; a value is a regular file in it whose name is "@",
//   the value name and "." and the type: REG_SZ, REG_EXPAND_SZ, REG_BINARY,
//   REG_DWORD, REG_DWORD_BIG_ENDIAN, REG_MULTI_SZ, or the type's decimal
//   number for any other type. "@.REG_SZ" is the key's default value.
// - The file holds the value's raw data: UTF-16LE with its terminating
//   NUL unit for strings, 4 little-endian bytes for REG_DWORD, and so on.
// - In key and value names "%", "/" and a leading "@" or "." are written
//   as %25, %2F, %40 and %2E. Names are matched without regard to ASCII
//   case, as the registry does.
// - A key's last-write time is the latest modification time of its folder
//   and of its value files.
//
// tools/registry/registry.sh writes such entries from shell scripts (test
// installers and fixtures); see its usage text.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/result.h"

namespace vemora::platform {

enum class RegistryRoot { local_machine, current_user };

// Access masks as Windows spells them.
inline constexpr std::uint32_t key_read = 0x20019;
inline constexpr std::uint32_t key_wow64_64key = 0x0100;
inline constexpr std::uint32_t key_wow64_32key = 0x0200;

// Value types as Windows numbers them.
enum : std::uint32_t {
  reg_none = 0,
  reg_sz = 1,
  reg_expand_sz = 2,
  reg_binary = 3,
  reg_dword = 4,
  reg_dword_big_endian = 5,
  reg_multi_sz = 7,
};

struct RegistryValue {
  std::uint32_t type = reg_none;
  std::vector<std::uint8_t> data;
};

// One subkey entry of an enumeration: its name, or the error that made the
// entry unreadable (the enumeration goes on past it).
using SubkeyEntry = Result<std::string>;

class RegistryKey {
 public:
  virtual ~RegistryKey() = default;

  // The subkey at `index` in registry order; nothing past the last one.
  virtual std::optional<SubkeyEntry> subkey(std::uint32_t index) = 0;
  // Opens a direct or deeper subkey ("A\B") with the given access mask.
  virtual Result<std::unique_ptr<RegistryKey>> open(const std::string& path, std::uint32_t access) = 0;
  // The value named `name` ("" is the default value); nothing when absent
  // or unreadable.
  virtual std::optional<RegistryValue> value(const std::string& name) = 0;
  // The last-write time as a FILETIME: 100 ns units since 1601-01-01 UTC.
  virtual Result<std::uint64_t> last_write_time() = 0;
};

// Opens `path` under `root`; the error text is the system's message for
// the failure followed by " (os error N)".
Result<std::unique_ptr<RegistryKey>> open_registry_key(RegistryRoot root, const std::string& path,
                                                       std::uint32_t access);

}  // namespace vemora::platform

// The file-backed registry stand-in (layout in registry.h).
//
// A key holds a descriptor of its folder; its entries are listed once, on
// first use, so a scan that reads ten values of a key costs one listing
// and one read per value. Links are never followed: a symbolic link in the
// tree is neither a key nor a value.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/posix.machine_root.h"
#include "platform/posix.registry_names.h"
#include "platform/registry.h"
#include "support/os_error.h"

namespace vemora::platform {
namespace {

// Values larger than this are treated as unreadable; real registry values
// stay far below it.
constexpr off_t max_value_bytes = 4 * 1024 * 1024;

// FILETIME of 1970-01-01 UTC.
constexpr std::int64_t unix_epoch_filetime = 116444736000000000;

std::uint64_t filetime_of(const struct timespec& when) {
  // FILETIME counts 100 ns units: 1 s and 500 ns after the Unix epoch adds 10000005 to the
  // constant.
  std::int64_t units = static_cast<std::int64_t>(when.tv_sec) * 10000000 + when.tv_nsec / 100 + unix_epoch_filetime;
  // Times before 1601 would be negative and wrap to huge values, so they become 0.
  return units < 0 ? 0 : static_cast<std::uint64_t>(units);
}

Error errno_error(int code) { return make_error(os_error_text(code)); }

// Owns one descriptor and closes it once; it can be moved but not copied, and -1 means it holds
// none.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

struct ValueFile {
  std::string name;       // decoded value name
  std::string file_name;  // as on disk
  std::uint32_t type = reg_none;
};

struct SubkeyFile {
  // An undecodable folder stays listed so that it still takes up an index.
  std::optional<std::string> name;  // decoded; nothing when not a valid name
  std::string file_name;
};

struct Listing {
  std::vector<SubkeyFile> subkeys;  // in registry order
  std::vector<ValueFile> values;
};

// d_type can be DT_UNKNOWN on some file systems; ask then, without
// following links.
unsigned char entry_type(int dir_fd, const struct dirent& entry) {
  if (entry.d_type != DT_UNKNOWN) return entry.d_type;
  struct stat info {};
  if (::fstatat(dir_fd, entry.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) return DT_UNKNOWN;
  if (S_ISDIR(info.st_mode)) return DT_DIR;
  if (S_ISREG(info.st_mode)) return DT_REG;
  return DT_UNKNOWN;
}

// Sorts a folder's entries into subkeys (directories) and values (regular files whose names
// parse); everything else is left out. A folder that cannot be opened gives an empty listing, just
// like an empty key.
Listing list_key(int dir_fd) {
  Listing listing;
  // Opening "." again gives the listing its own read position, and closedir can close this
  // descriptor while dir_fd stays open.
  int copy = ::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (copy < 0) return listing;
  DIR* dir = ::fdopendir(copy);
  if (dir == nullptr) {
    ::close(copy);
    return listing;
  }
  while (const struct dirent* entry = ::readdir(dir)) {
    std::string_view file_name = entry->d_name;
    if (file_name == "." || file_name == "..") continue;
    unsigned char type = entry_type(dir_fd, *entry);
    if (type == DT_DIR) {
      listing.subkeys.push_back({decode_registry_name(file_name), std::string(file_name)});
    } else if (type == DT_REG) {
      if (auto value = parse_value_file_name(file_name)) {
        listing.values.push_back({value->name, std::string(file_name), value->type});
      }
    }
  }
  ::closedir(dir);
  std::stable_sort(listing.subkeys.begin(), listing.subkeys.end(), [](const SubkeyFile& a, const SubkeyFile& b) {
    // Undecodable names go last. Two of them compare as equal, which keeps the ordering valid for
    // the sort.
    if (!a.name || !b.name) return a.name.has_value() && !b.name.has_value();
    return registry_order_less(*a.name, *b.name);
  });
  return listing;
}

// The folder's descriptor, or the negated errno.
int open_dir_at(int parent_fd, const std::string& file_name) {
  // The negated errno fits the same int because descriptors are never negative.
  int fd = ::openat(parent_fd, file_name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  return fd >= 0 ? fd : -errno;
}

// An open key: it owns its folder's descriptor and reaches entries relative to it, so it needs no
// path after opening.
class StandInKey final : public RegistryKey {
 public:
  explicit StandInKey(Fd fd) : fd_(std::move(fd)) {}

  std::optional<SubkeyEntry> subkey(std::uint32_t index) override {
    const Listing& entries = listing();
    // Nothing means the end of the list; an undecodable name is an error entry instead, so a
    // caller can step past it.
    if (index >= entries.subkeys.size()) return std::nullopt;
    const SubkeyFile& entry = entries.subkeys[index];
    if (!entry.name) return SubkeyEntry(errno_error(EILSEQ));
    return SubkeyEntry(*entry.name);
  }

  Result<std::unique_ptr<RegistryKey>> open(const std::string& path, std::uint32_t) override {
    return open_path(fd_.get(), path, this);
  }

  std::optional<RegistryValue> value(const std::string& name) override {
    for (const ValueFile& file : listing().values) {
      if (!registry_names_equal(file.name, name)) continue;
      // The first matching name decides. If its file cannot be read, the answer is the same as for
      // a missing value.
      return read_value(file);
    }
    return std::nullopt;
  }

  Result<std::uint64_t> last_write_time() override {
    struct stat info {};
    if (::fstat(fd_.get(), &info) != 0) return errno_error(errno);
    std::uint64_t latest = filetime_of(info.st_mtim);
    // Rewriting a value file in place does not change the folder's own time, so the newest of the
    // folder and its value files counts. Files gone since the listing are skipped.
    for (const ValueFile& file : listing().values) {
      if (::fstatat(fd_.get(), file.file_name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        latest = std::max(latest, filetime_of(info.st_mtim));
      }
    }
    return latest;
  }

  // Opens `path` below the folder `base_fd`; `base` (when given) lends its
  // listing for the first step's case-insensitive lookup.
  static Result<std::unique_ptr<RegistryKey>> open_path(int base_fd, const std::string& path, StandInKey* base) {
    Fd current;
    int current_fd = base_fd;
    std::unique_ptr<StandInKey> key;
    std::size_t start = 0;
    // Walks one component at a time. For "A\B", start goes 0, 2, 4 and the loop ends, as 4 is past
    // the size of 3. Doubled, leading or trailing backslashes give empty components, which are
    // skipped.
    while (start <= path.size()) {
      std::size_t end = path.find('\\', start);
      if (end == std::string::npos) end = path.size();
      std::string component = path.substr(start, end - start);
      start = end + 1;
      if (component.empty()) continue;
      // From the second step on, the key just opened lends its listing instead of base.
      auto next = open_component(current_fd, component, key ? key.get() : base);
      if (!next) return make_error(next.error());
      // Replacing the key closes the previous folder, which is fine only because the next one is
      // already open. current_fd is borrowed from key and must be updated with it.
      key = std::make_unique<StandInKey>(std::move(next).value());
      current_fd = key->fd_.get();
    }
    // A path without components names the base folder itself; the new key gets its own descriptor,
    // so both can be closed independently.
    if (!key) {
      int fd = ::openat(base_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (fd < 0) return errno_error(errno);
      key = std::make_unique<StandInKey>(Fd(fd));
    }
    return std::unique_ptr<RegistryKey>(std::move(key));
  }

 private:
  static Result<Fd> open_component(int parent_fd, const std::string& name, StandInKey* parent) {
    // The exact spelling is tried first: it needs no listing, and it wins when two folders differ
    // only in case.
    int exact = open_dir_at(parent_fd, encode_registry_name(name));
    if (exact >= 0) return Fd(exact);
    // Only a missing name leads to the search below; other errors, such as denied access, are
    // returned as they are.
    if (exact != -ENOENT) return errno_error(-exact);
    // Key names match without regard to case, as in the registry.
    Listing own;
    const Listing* entries = nullptr;
    if (parent != nullptr) {
      entries = &parent->listing();
    } else {
      own = list_key(parent_fd);
      entries = &own;
    }
    for (const SubkeyFile& entry : entries->subkeys) {
      if (!entry.name || !registry_names_equal(*entry.name, name)) continue;
      int fd = open_dir_at(parent_fd, entry.file_name);
      if (fd < 0) return errno_error(-fd);
      return Fd(fd);
    }
    return errno_error(ENOENT);
  }

  std::optional<RegistryValue> read_value(const ValueFile& file) {
    int fd = ::openat(fd_.get(), file.file_name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    Fd owner(fd);
    struct stat info {};
    // Checks the opened file itself, not its name, so a file swapped in after the listing is still
    // checked. Exactly 4 MiB is accepted.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > max_value_bytes) return std::nullopt;
    RegistryValue value;
    value.type = file.type;
    value.data.resize(static_cast<std::size_t>(info.st_size));
    std::size_t filled = 0;
    while (filled < value.data.size()) {
      ssize_t got = ::read(fd, value.data.data() + filled, value.data.size() - filled);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return std::nullopt;
      // The file became shorter after fstat; the resize below drops the unread tail so it is not
      // returned as zeros.
      if (got == 0) break;
      filled += static_cast<std::size_t>(got);
    }
    value.data.resize(filled);
    return value;
  }

  const Listing& listing() {
    // Listed once and kept for the key's lifetime: entries added later are not seen through this
    // key, and indexes stay stable between subkey calls.
    if (!listing_) listing_ = list_key(fd_.get());
    return *listing_;
  }

  Fd fd_;
  std::optional<Listing> listing_;
};

const char* root_folder(RegistryRoot root) {
  return root == RegistryRoot::local_machine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
}

}  // namespace

// Opens a key below one of the two root folders. The last parameter is ignored, and a missing root
// folder is reported as an error, not created.
Result<std::unique_ptr<RegistryKey>> open_registry_key(RegistryRoot root, const std::string& path, std::uint32_t) {
  std::filesystem::path machine = machine_root();
  if (machine.empty()) return errno_error(ENOENT);
  std::filesystem::path root_dir = machine / "registry" / root_folder(root);
  int fd = ::open(root_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno_error(errno);
  Fd root_fd(fd);
  // root_fd closes on return, which is fine because the key returned always holds a descriptor of
  // its own.
  return StandInKey::open_path(root_fd.get(), path, nullptr);
}

}  // namespace vemora::platform

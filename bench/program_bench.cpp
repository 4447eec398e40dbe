// The installed-program list's hot paths.
//
// 1. `list_installed_programs` over 1,000 uninstall entries of the registry
//    stand-in (three locations, ten values each, some names repeated
//    across locations), beside a bare loop that lists the same folders and
//    reads the same value files. Target: within 1.5x of the loop.
// 2. The same scan over an in-memory registry holding the same data: what
//    is ours on every platform (decoding, dedup, the pinyin sort).
//    Target: at most 10 ms.
// 3. `refresh_programs` for 200 programs whose icons are already cached and
//    whose install folders hold 50 files each, the event's delivery to the
//    page not counted (the shell only takes the text). Target: under 100 ms.
// Each figure is the median of several runs.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "fakes/fake_shell.h"
#include "platform/posix.registry_names.h"
#include "platform/registry.h"
#include "support/unicode.h"
#include "utils/database/init_database.h"
#include "utils/program/file_icon_source.h"
#include "utils/program/icon_path.h"
#include "utils/program/program_icons.h"
#include "utils/program/installed_programs.h"
#include "utils/program/refresh_programs.h"

namespace {

using namespace vemora;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using platform::RegistryValue;

double millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Takes its own copy, so sorting leaves the caller's samples in order. The list must not be empty.
// With an odd count the result is the true middle, for example index 7 of 15; with an even count
// it would be the upper of the two middle values.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Runs `fn` `runs` times in a row with no reset between runs, so any state it leaves behind, such
// as warm caches or stored rows, is there for the next one. `runs` must be at least 1, because
// `median` needs a sample.
template <typename Fn>
double median_ms(int runs, Fn&& fn) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    fn();
    times.push_back(millis(Clock::now() - start));
  }
  return median(times);
}

// Encodes text as UTF-16 with the low byte first and closes it with a two-byte terminator: "A"
// becomes 41 00 00 00. The scan therefore has real decoding to do, from the files as well as from
// memory.
RegistryValue sz(const std::string& text) {
  RegistryValue value{platform::reg_sz, {}};
  for (std::uint16_t unit : utf8_to_utf16(text)) {
    value.data.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    value.data.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  value.data.insert(value.data.end(), {0, 0});
  return value;
}

// Low byte first, like the text values: 1024 is stored as 00 04 00 00.
RegistryValue dword(std::uint32_t v) {
  return {platform::reg_dword,
          {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
           static_cast<std::uint8_t>(v >> 24)}};
}

using Entry = std::map<std::string, RegistryValue>;
struct Location {
  std::string folder;  // below the registry root
  platform::RegistryRoot root;
  std::string path;
  std::map<std::string, Entry> entries;
};

// Names in two scripts give the pinyin sort mixed input. Odd numbers draw from the Han list and
// even ones from the Latin list.
const char* const han_words[] = {"微信", "阿里", "腾讯", "网易", "金山", "百度", "迅雷", "搜狗", "钉钉", "优酷"};
const char* const latin_words[] = {"Zoom", "apple", "Visual", "Studio", "Notepad", "Player", "zip", "Chrome"};

// Builds the data for both registries. The result depends on the arguments alone, so every run of
// the bench scans the same entries.
std::vector<Location> make_locations(int total, const std::string& drive_prefix = "C:\\Program Files\\") {
  std::vector<Location> locations = {
      {"HKEY_LOCAL_MACHINE/SOFTWARE/Microsoft/Windows/CurrentVersion/Uninstall",
       platform::RegistryRoot::local_machine,
       "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
       {}},
      {"HKEY_LOCAL_MACHINE/SOFTWARE/WOW6432Node/Microsoft/Windows/CurrentVersion/Uninstall",
       platform::RegistryRoot::local_machine,
       "SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
       {}},
      {"HKEY_CURRENT_USER/SOFTWARE/Microsoft/Windows/CurrentVersion/Uninstall",
       platform::RegistryRoot::current_user,
       "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
       {}},
  };
  for (int i = 0; i < total; ++i) {
    // One name in ten comes again in another location.
    const int n = (i % 10 == 9) ? i - 1 : i;
    // The number makes names distinct except for the intended repeats. Entry 9 takes n = 8 and so
    // is "Zoom 8", just like entry 8, while its version, folder and key still come from 9.
    std::string name =
        (n % 2 ? std::string(han_words[n % 10]) : std::string(latin_words[n % 8])) + " " + std::to_string(n);
    std::string folder = drive_prefix + "App" + std::to_string(i);
    Entry entry = {
        {"DisplayName", sz(name)},
        {"DisplayVersion", sz("1." + std::to_string(i))},
        {"Publisher", sz("Maker " + std::to_string(i % 37))},
        {"DisplayIcon", sz("\"" + folder + "\\app" + std::to_string(i) + ".exe\",0")},
        {"InstallDate", sz("20240131")},
        {"InstallLocation", sz("\"" + folder + "\"")},
        {"UninstallString", sz("\"" + folder + "\\uninst.exe\"")},
        {"QuietUninstallString", sz("\"" + folder + "\\uninst.exe\" /S")},
        {"EstimatedSize", dword(1024)},
        {"SystemComponent", dword(i % 50 == 0 ? 1 : 0)},
    };
    // Entries are dealt out in turn, so neighbours never share a location: entry 8 goes to the
    // third and its namesake 9 to the first. That is what puts a repeated name in two locations.
    // The key is built from `i`, not `n`, so a repeat never overwrites its twin.
    locations[i % 3].entries["{" + std::to_string(100000 + i) + "-GUID}"] = std::move(entry);
  }
  return locations;
}

void write_stand_in(const fs::path& machine, const std::vector<Location>& locations) {
  for (const Location& location : locations) {
    for (const auto& [key, values] : location.entries) {
      fs::path dir = machine / "registry" / location.folder / platform::encode_registry_name(key);
      fs::create_directories(dir);
      for (const auto& [name, value] : values) {
        std::ofstream(dir / platform::value_file_name(name, value.type), std::ios::binary)
            .write(reinterpret_cast<const char*>(value.data.data()), static_cast<std::streamsize>(value.data.size()));
      }
    }
  }
}

// The floor: list each location, then each key, reading every value file.
std::size_t bare_loop(const fs::path& machine, const std::vector<Location>& locations) {
  std::size_t bytes = 0;
  std::vector<char> buffer(4096);
  for (const Location& location : locations) {
    const fs::path root = machine / "registry" / location.folder;
    DIR* keys = opendir(root.c_str());
    if (keys == nullptr) continue;
    while (dirent* key = readdir(keys)) {
      if (key->d_name[0] == '.') continue;
      const fs::path key_dir = root / key->d_name;
      DIR* values = opendir(key_dir.c_str());
      if (values == nullptr) continue;
      // The results of this `stat` and of the `fstat` below are not used; the calls are there so
      // that the floor includes the cost of one metadata query per key and per value file.
      struct stat info {};
      stat(key_dir.c_str(), &info);
      while (dirent* value = readdir(values)) {
        // Value files are recognised by a leading '@'; this also passes over "." and "..".
        if (value->d_name[0] != '@') continue;
        // Opening relative to the directory already held avoids resolving the whole path again for
        // each value.
        int fd = openat(dirfd(values), value->d_name, O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        fstat(fd, &info);
        ssize_t got;
        while ((got = read(fd, buffer.data(), buffer.size())) > 0) bytes += static_cast<std::size_t>(got);
        close(fd);
      }
      // This also closes the descriptor `dirfd` returned, which must not be closed separately.
      closedir(values);
    }
    closedir(keys);
  }
  return bytes;
}

// An in-memory registry over the same data.
class MemoryKey final : public platform::RegistryKey {
 public:
  // A key works in one of two modes. With a location it lists and opens subkeys; with an entry it
  // answers values. The other pointer is null, so `open` must be called on a location key and
  // `value` on an entry key. Both pointers are borrowed: the locations must outlive every key.
  MemoryKey(const Location* location, const Entry* entry) : location_(location), entry_(entry) {
    if (location_ != nullptr) {
      for (const auto& [name, values] : location_->entries) names_.push_back(name);
      // The map iterates in byte order, so the names are sorted again into registry order, the
      // order in which `subkey` hands them out by index.
      std::sort(names_.begin(), names_.end(), [](auto& a, auto& b) { return platform::registry_order_less(a, b); });
    }
  }
  // An index past the end yields nothing, which ends an enumeration. An entry key has no names and
  // so ends at index 0.
  std::optional<platform::SubkeyEntry> subkey(std::uint32_t index) override {
    if (index >= names_.size()) return std::nullopt;
    return platform::SubkeyEntry(names_[index]);
  }
  Result<std::unique_ptr<platform::RegistryKey>> open(const std::string& path, std::uint32_t) override {
    // The path is taken as a single subkey name and must match exactly; nothing is split at
    // backslashes.
    auto found = location_->entries.find(path);
    if (found == location_->entries.end()) return make_error("not found");
    return std::unique_ptr<platform::RegistryKey>(std::make_unique<MemoryKey>(nullptr, &found->second));
  }
  std::optional<RegistryValue> value(const std::string& name) override {
    auto found = entry_->find(name);
    if (found == entry_->end()) return std::nullopt;
    return found->second;
  }
  Result<std::uint64_t> last_write_time() override { return std::uint64_t{133500000000000000}; }

 private:
  const Location* location_;
  const Entry* entry_;
  std::vector<std::string> names_;
};

fs::path temp_dir(const char* name) {
  // `mkdtemp` writes the final name over the X's, so it needs a modifiable string, which then
  // holds the path to return.
  std::string pattern = (fs::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) std::exit(1);
  return pattern;
}

void scan_figures() {
  const fs::path machine = temp_dir("vemora-bench-machine");
  setenv("VEMORA_MACHINE_ROOT", machine.c_str(), 1);
  const std::vector<Location> locations = make_locations(1000);
  write_stand_in(machine, locations);

  std::size_t listed = 0;
  (void)list_installed_programs();  // warm the page cache
  const double scan = median_ms(15, [&] { listed = list_installed_programs().size(); });
  // Timed after the scans, so the loop too reads files that are already in the page cache.
  const double floor = median_ms(15, [&] { (void)bare_loop(machine, locations); });
  std::fprintf(stderr, "list_installed_programs, 1,000 stand-in entries (%zu listed): %.2f ms\n", listed, scan);
  std::fprintf(stderr, "  bare loop over the same files: %.2f ms; ratio %.2fx (target <= 1.5x)\n", floor, scan / floor);

  const RegistryOpener memory = [&](platform::RegistryRoot root, const std::string& path,
                                    std::uint32_t) -> Result<std::unique_ptr<platform::RegistryKey>> {
    for (const Location& location : locations) {
      // The root has to be compared as well: the first and third locations have the same path and
      // differ only in their root.
      if (location.root == root && location.path == path) {
        return std::unique_ptr<platform::RegistryKey>(std::make_unique<MemoryKey>(&location, nullptr));
      }
    }
    return make_error("not found");
  };
  const double in_memory = median_ms(31, [&] { listed = list_installed_programs_from(memory).size(); });
  std::fprintf(stderr, "decode, dedup and pinyin sort of 1,000 entries in memory: %.2f ms (target <= 10 ms)\n",
               in_memory);
  fs::remove_all(machine);
}

void refresh_figure() {
  const fs::path home = temp_dir("vemora-bench-home");
  // The machine tree lies inside the home folder, so the single `remove_all` at the end clears
  // both.
  const fs::path machine = home / "machine";
  setenv("XDG_DATA_HOME", home.c_str(), 1);
  setenv("VEMORA_MACHINE_ROOT", machine.c_str(), 1);
  if (!db::init_database()) std::exit(1);
  std::vector<Location> locations = make_locations(200);
  write_stand_in(machine, locations);
  for (int i = 0; i < 200; ++i) {
    const fs::path folder = machine / "drives" / "C" / "Program Files" / ("App" + std::to_string(i));
    fs::create_directories(folder);
    std::ofstream(folder / ("app" + std::to_string(i) + ".exe")) << "exe";
    // Starts at 1 because the program file is the first of the folder's 50 files.
    for (int f = 1; f < 50; ++f) std::ofstream(folder / ("file" + std::to_string(f))) << std::string(100, 'x');
  }
  // Every file gets the same 32 by 32 picture at four bytes a pixel, so the figures contain no
  // real icon extraction.
  set_file_icon_source([](const fs::path&) {
    return std::optional(platform::IconImage{32, 32, std::vector<std::uint8_t>(32 * 32 * 4, 200)});
  });
  test::FakeShell shell;
  // Without a buffer the stream drops what is written to it, which keeps printing out of the
  // timings. The old buffer is put back once the last run is done.
  std::streambuf* kept = std::cout.rdbuf(nullptr);  // the log lines
  (void)refresh_programs(shell);                    // makes the icon cache
  const double refresh = median_ms(11, [&] {
    // Each run starts with an empty call record instead of one that grows from run to run.
    shell.clear_calls();
    (void)refresh_programs(shell);
  });
  std::vector<ProgramInfo> programs;
  const double scan = median_ms(11, [&] { programs = list_installed_programs(); });
  // Each run resolves a fresh copy, since the call changes the list it is given; the copying is
  // part of the time.
  const double paths = median_ms(11, [&] {
    auto copy = programs;
    resolve_msi_icons(copy);
  });
  // The icon stage is timed on a list whose paths are already resolved, so that work is not
  // counted twice.
  resolve_msi_icons(programs);
  const double icons = median_ms(11, [&] {
    auto copy = programs;
    (void)build_program_icons(copy);
  });
  std::cout.rdbuf(kept);
  std::fprintf(stderr, "refresh_programs, 200 programs with cached icons, 50 files each: %.2f ms (target < 100 ms)\n",
               refresh);
  std::fprintf(stderr, "  of which: scan %.2f ms, icon paths and sizes %.2f ms, icon cache %.2f ms\n", scan, paths,
               icons);
  fs::remove_all(home);
}

}  // namespace

int main() {
  scan_figures();
  // Points the machine root at a tree of its own, as the one `scan_figures` used has been removed
  // by now.
  refresh_figure();
}

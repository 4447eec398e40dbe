/*
 * Gathers uninstall entries into a map keyed by display name, then turns the map into a list
 * ordered by pinyin sort key. list_installed_programs_from hands the locations one by one to
 * scan_location, which opens each subkey and lets read_program_entry decide whether it is a
 * program. The registry is opened only through the opener passed in, so live and substitute
 * registries take the same path.
 */
#include "utils/program/installed_programs.h"

#include <algorithm>
#include <map>

#include "support/log.h"
#include "utils/program/exe_path.h"
#include "utils/program/install_date.h"
#include "utils/program/pinyin.h"
#include "utils/program/registry_text.h"

namespace vemora {
namespace {

using platform::RegistryRoot;

// FILETIME of 1970-01-01 UTC.
constexpr std::uint64_t unix_epoch_filetime = 116444736000000000ull;

std::string text_or_empty(std::optional<std::string> text) { return text ? std::move(*text) : std::string(); }

void scan_location(const RegistryOpener& open_key, const UninstallLocation& location,
                   std::map<std::string, ProgramInfo>& by_name) {
  auto root = open_key(location.root, location.path, location.access);
  if (!root) {
    print_line("获取程序列表失败：" + std::string(location.path) + " " + root.error());
    return;
  }
  for (std::uint32_t index = 0;; ++index) {
    auto entry = (*root)->subkey(index);
    // No entry at this index ends the enumeration, while an entry that is an error costs only
    // itself and the loop goes on.
    if (!entry) break;
    if (!entry->ok()) continue;
    auto subkey = (*root)->open(entry->value(), location.access);
    if (!subkey) continue;
    auto program = read_program_entry(**subkey, entry->value());
    if (!program) continue;
    // Copied, not moved out of the record: the record must keep its own display_name, since the
    // map's key is dropped when the list is built.
    std::string name = program->display_name;
    by_name.insert_or_assign(std::move(name), std::move(*program));
  }
}

}  // namespace

const std::vector<UninstallLocation>& uninstall_locations() {
  static const std::vector<UninstallLocation> locations = {
      {RegistryRoot::local_machine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
       platform::key_read | platform::key_wow64_64key},
      {RegistryRoot::local_machine, "SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
       platform::key_read | platform::key_wow64_32key},
      {RegistryRoot::current_user, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall", platform::key_read},
  };
  return locations;
}

std::optional<ProgramInfo> read_program_entry(platform::RegistryKey& entry, const std::string& key_name) {
  auto display_name = read_display_name(entry.value("DisplayName"));
  if (!display_name) return std::nullopt;
  // Only a value of exactly 1 hides the entry; an absent value or another number keeps it.
  if (read_registry_dword(entry.value("SystemComponent")) == 1u) return std::nullopt;

  ProgramInfo program;
  program.key = key_name;
  program.display_name = std::move(*display_name);
  program.publisher = text_or_empty(read_registry_string(entry, "Publisher"));
  program.display_version = text_or_empty(read_registry_string(entry, "DisplayVersion"));
  program.display_icon = extract_exe_path(text_or_empty(read_registry_text(entry.value("DisplayIcon"))));
  // Set only when the icon is itself an executable. Otherwise exe_path stays empty, and the search
  // after an installer run passes over such a program.
  if (ends_with_exe(program.display_icon)) program.exe_path = program.display_icon;
  std::string install_date = text_or_empty(read_registry_text(entry.value("InstallDate")));
  program.install_location = text_or_empty(read_registry_text(entry.value("InstallLocation")));
  program.uninstall_string = text_or_empty(read_registry_text(entry.value("UninstallString")));
  program.quiet_uninstall_string = text_or_empty(read_registry_text(entry.value("QuietUninstallString")));
  // EstimatedSize is in kilobytes. It is widened to 64 bits before multiplying, because 5000000 KB
  // is 5120000000 bytes, more than 32 bits hold.
  program.estimate_size = std::uint64_t{read_registry_dword(entry.value("EstimatedSize")).value_or(0)} * 1024;

  // A time that cannot be read counts as the epoch; the stand-in and the
  // registry always have one.
  auto written = entry.last_write_time();
  std::uint64_t filetime = written ? written.value() : unix_epoch_filetime;
  // FILETIME counts 100 ns steps, so 10000000 make a second: 116444736010000000 gives 1. Times
  // before 1970 become 0, since the unsigned subtraction would wrap to a huge number.
  program.modified = (filetime >= unix_epoch_filetime ? filetime - unix_epoch_filetime : 0) / 10000000;
  program.install_date = install_date_from(install_date, local_date_of(program.modified));
  return program;
}

void sort_programs(std::vector<ProgramInfo>& programs) {
  // Each key is computed once and paired with its index, so comparisons never rebuild keys and the
  // records themselves move only after the order is settled.
  std::vector<std::pair<std::string, std::size_t>> keys;
  keys.reserve(programs.size());
  for (std::size_t i = 0; i < programs.size(); ++i) keys.emplace_back(pinyin_sort_key(programs[i].display_name), i);
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<ProgramInfo> sorted;
  sorted.reserve(programs.size());
  for (const auto& [key, index] : keys) sorted.push_back(std::move(programs[index]));
  programs = std::move(sorted);
}

std::vector<ProgramInfo> list_installed_programs() { return list_installed_programs_from(platform::open_registry_key); }

std::vector<ProgramInfo> list_installed_programs_from(const RegistryOpener& open_key) {
  std::map<std::string, ProgramInfo> by_name;
  for (const UninstallLocation& location : uninstall_locations()) scan_location(open_key, location, by_name);
  std::vector<ProgramInfo> programs;
  programs.reserve(by_name.size());
  for (auto& [name, program] : by_name) programs.push_back(std::move(program));
  sort_programs(programs);
  return programs;
}

}  // namespace vemora

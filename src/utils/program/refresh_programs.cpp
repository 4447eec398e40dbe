/*
 * Joins the installed programs with the stored update rows and sends the list to the pages. A
 * refresh scans, settles icon paths, builds icons, reads the update table and only then emits, so
 * an early return leaves the pages with their previous list. The joining and the time format are
 * plain functions of their arguments.
 */
#include "utils/program/refresh_programs.h"

#include <cstdio>
#include <unordered_map>

#include "entities/update_store.h"
#include "support/log.h"
#include "utils/database/get_db.h"
#include "utils/program/icon_path.h"
#include "utils/program/installed_programs.h"
#include "utils/program/program_icons.h"

namespace vemora {
namespace {

UpdateInfo offer_of(const UpdateRow& row) {
  return UpdateInfo{row.app_id,
                    row.desc,
                    row.star,
                    static_cast<std::uint64_t>(row.size),
                    static_cast<std::uint64_t>(row.updated_at),
                    row.latest_version};
}

}  // namespace

std::vector<ProgramRecord> program_records(const std::vector<ProgramInfo>& programs,
                                           const std::vector<UpdateRow>& updates) {
  std::unordered_map<std::string, const UpdateRow*> by_name;
  // emplace keeps the first row of a name and ignores later duplicates. The map points into
  // `updates`, which must stay unchanged until the records are built.
  for (const UpdateRow& row : updates) by_name.emplace(row.name, &row);
  std::vector<ProgramRecord> records;
  records.reserve(programs.size());
  for (const ProgramInfo& program : programs) {
    ProgramRecord record{program.display_name, program.display_version, program.icon, program.install_date,
                         program.publisher,    program.estimate_size,   std::nullopt};
    // The check's verdict is of the version installed then; once the program
    // is at the offered version (updated, or reinstalled) there is nothing
    // to offer, whatever the table still says.
    auto found = by_name.find(program.display_name);
    // With a row offering 2.1, an installed 2.0 gets the offer and an installed 2.1 does not. The
    // versions are compared as text, so 2.1.0 counts as different and still gets it.
    if (found != by_name.end() && found->second->has_update == 1 &&
        program.display_version != found->second->latest_version) {
      record.update = offer_of(*found->second);
    }
    records.push_back(std::move(record));
  }
  return records;
}

std::string elapsed_text(std::chrono::steady_clock::duration elapsed) {
  const double ms = std::chrono::duration<double, std::milli>(elapsed).count();
  char text[64];
  // The unit is chosen before rounding: 999.96 ms prints as "1000.0ms", while 1000 ms prints as
  // "1.000s".
  if (ms < 1000.0) {
    std::snprintf(text, sizeof text, "%.1fms", ms);
  } else {
    std::snprintf(text, sizeof text, "%.3fs", ms / 1000.0);
  }
  return text;
}

Status refresh_programs(platform::Shell& shell) {
  // The steady clock keeps the printed time right when the system time is changed during the scan.
  const auto started = std::chrono::steady_clock::now();
  std::vector<ProgramInfo> programs = list_installed_programs();
  resolve_msi_icons(programs);
  // Comes after the icon paths are settled, because building reads display_icon and icon_source. A
  // failure of a single program's icon does not end up here; errors of the cache folder or its
  // clean-up do.
  if (auto icons = build_program_icons(programs); !icons) return icons;
  auto connection = get_db();
  if (!connection) return make_error(connection.error());
  auto updates = all_updates(*connection);
  if (!updates) return make_error(updates.error());
  const std::string payload = to_json(program_records(programs, *updates));
  print_line("program_update emitted");
  (void)shell.emit("program_update", payload);
  print_line("Icon elapsed: " + elapsed_text(std::chrono::steady_clock::now() - started));
  return {};
}

}  // namespace vemora

namespace vemora::commands {

CommandOutcome program_init(CommandContext& context, const Args&) {
  return reply_status(refresh_programs(context.shell));
}

}  // namespace vemora::commands

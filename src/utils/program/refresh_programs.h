// The program list event "program_update" and the command `program_init`.
//
// `refresh_programs` scans the registry afresh, settles icon paths, sizes
// and icons (icon_path.h, program_icons.h), attaches to each program the
// update offer of table `update` whose name is its display name, whose
// has_update is 1 and whose latest version is not the one installed (so
// the list agrees with the machine right after an install, update or
// uninstall, without another check), prints "program_update emitted", emits "program_update"
// (a JSON array of ProgramRecord in scan order) to every window and prints
// "Icon elapsed: " with the time it took. An icon-stage error, a database
// that cannot be opened or a table that cannot be read ends it with that
// text and nothing emitted; a failed emit is ignored. It keeps no state;
// several refreshes may run at once and each emits a whole list. It
// blocks its caller for the scan and the icon stages, so it runs on the
// wait pool (the command `program_init` does), never on a runtime worker.
// The callers that refresh after a change print their own line on failure
// (the texts are below, so every caller spells them alike).
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "entities/update.h"
#include "bridge/command.h"
#include "bridge/records.h"
#include "platform/shell.h"
#include "support/result.h"
#include "utils/program/program_info.h"

namespace vemora {

inline constexpr const char* program_list_init_failed = "Program list init failed: ";            // after an install
inline constexpr const char* program_initialization_failed = "Program initialization failed: ";  // update check
inline constexpr const char* program_list_reinit_failed = "程序列表重新初始化失败：";            // after an uninstall

Status refresh_programs(platform::Shell& shell);

// The records of the event: one per program, in order, with its offer.
std::vector<ProgramRecord> program_records(const std::vector<ProgramInfo>& programs,
                                           const std::vector<UpdateRow>& updates);

// "850.2ms" under a second, "2.153s" from one second up.
std::string elapsed_text(std::chrono::steady_clock::duration elapsed);

}  // namespace vemora

namespace vemora::commands {

CommandOutcome program_init(CommandContext& context, const Args& args);

}  // namespace vemora::commands

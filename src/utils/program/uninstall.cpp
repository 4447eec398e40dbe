/*
 * Runs the uninstall command of the first listed program with the given name and judges the
 * outcome by a second listing, not by the command's own result. An unknown name launches nothing
 * but still goes through the second listing, the refresh and the progress event.
 */
#include "utils/program/uninstall.h"

#include "support/log.h"
#include "utils/program/command_line.h"
#include "utils/program/refresh_programs.h"

namespace vemora {
namespace {

using namespace std::chrono_literals;

const ProgramInfo* find_named(const std::vector<ProgramInfo>& programs, const std::string& name) {
  for (const auto& program : programs) {
    if (program.display_name == name) return &program;
  }
  return nullptr;
}

}  // namespace

std::int64_t uninstall_program(const ProgramNeighbours& around, const std::string& name) {
  {
    // This list must outlive the block's work, since both the found program and its command are
    // references into it.
    auto programs = around.list_programs();
    if (const ProgramInfo* program = find_named(programs, name)) {
      const std::string& command =
          program->quiet_uninstall_string.empty() ? program->uninstall_string : program->quiet_uninstall_string;
      print_line(command);
      auto parts = split_program(quote_program_path(command, around.file_exists));
      std::vector<std::string> uninstaller;
      if (!parts.program.empty()) uninstaller.push_back(around.native_program(parts.program));
      // The listing below tells the outcome.
      (void)around.run_and_wait(command_with_written(std::move(uninstaller), std::move(parts.rest)));
    }
  }
  std::int64_t code = 0;
  // Listed anew because the first list predates the uninstaller. A second program of the same name
  // also gives 302, even when the first is gone.
  auto programs = around.list_programs();
  if (find_named(programs, name) != nullptr) code = 302;
  if (auto refreshed = around.refresh_programs(); !refreshed)
    print_line(program_list_reinit_failed + refreshed.error());
  around.pause(100ms);
  around.emit_download_progress();
  return code;
}

}  // namespace vemora

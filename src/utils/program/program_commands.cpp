/*
 * Answers the pages' install, open, uninstall and update commands by handing them to the flows.
 * Each body builds its own neighbours from the context's shell, so the commands share no state
 * here. Install and the two update commands pass on the flow's status, uninstall puts the flow's
 * result in the reply's code, and open answers null unless the store fails.
 */
#include "utils/program/program_commands.h"

#include "entities/download_store.h"
#include "bridge/records.h"
#include "platform/drive_path.h"
#include "support/log.h"
#include "utils/program/install_flow.h"
#include "utils/program/uninstall.h"
#include "utils/program/update_check.h"

namespace vemora {

void open_installed_program(platform::Shell& shell, const std::string& exe_path) {
  const std::string path = platform::native_path(exe_path).string();
  if (auto opened = shell.open(path); !opened) {
    print_line("[open] cannot start " + path + ": " + opened.error());
  }
}

}  // namespace vemora

namespace vemora::commands {

CommandOutcome download_install(CommandContext& context, const Args& args) {
  return reply_status(install_app(live_neighbours(context.shell), args.integer("appId")));
}

CommandOutcome download_open(CommandContext& context, const Args& args) {
  auto around = live_neighbours(context.shell);
  auto db = around.open_db();
  if (!db) return make_error(db.error());
  auto row = find_download(*db, args.integer("appId"));
  if (!row) return make_error(row.error());
  // An appId without a row is an ordinary answer, not an error.
  if (!row->has_value()) return reply_null();
  for (const auto& program : around.list_programs()) {
    // The first program of that display name decides: the search ends there even when its exe_path
    // is empty, and then nothing is started.
    if (program.display_name != (*row)->install_program) continue;
    if (!program.exe_path.empty()) open_installed_program(context.shell, program.exe_path);
    break;
  }
  return reply_null();
}

CommandOutcome uninstall(CommandContext& context, const Args& args) {
  CommandReply reply;
  reply.code = uninstall_program(live_neighbours(context.shell), args.text("name"));
  return to_json(reply);
}

CommandOutcome update_init(CommandContext& context, const Args&) {
  return reply_status(check_for_updates(live_neighbours(context.shell)));
}

CommandOutcome update_all(CommandContext& context, const Args&) {
  return reply_status(update_all_programs(live_neighbours(context.shell)));
}

}  // namespace vemora::commands

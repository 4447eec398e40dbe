#include "utils/program/program_commands.h"

#include "entities/download_store.h"
#include "lib/records.h"
#include "utils/program/install_flow.h"
#include "utils/program/uninstall.h"
#include "utils/program/update_check.h"

namespace vemora::commands {

CommandOutcome download_install(CommandContext& context, const Args& args) {
  return reply_status(install_app(live_neighbours(context.shell), args.integer(0)));
}

CommandOutcome download_open(CommandContext& context, const Args& args) {
  auto around = live_neighbours(context.shell);
  auto db = around.open_db();
  if (!db) return make_error(db.error());
  auto row = find_download(*db, args.integer(0));
  if (!row) return make_error(row.error());
  if (!row->has_value()) return reply_null();
  for (const auto& program : around.list_programs()) {
    if (program.display_name != (*row)->install_program) continue;
    if (!program.exe_path.empty()) (void)context.shell.open(around.native_program(program.exe_path));
    break;
  }
  return reply_null();
}

CommandOutcome uninstall(CommandContext& context, const Args& args) {
  CommandReply reply;
  reply.code = uninstall_program(live_neighbours(context.shell), args.text(0));
  return to_json(reply);
}

CommandOutcome update_init(CommandContext& context, const Args&) {
  return reply_status(check_for_updates(live_neighbours(context.shell)));
}

CommandOutcome update_all(CommandContext& context, const Args&) {
  return reply_status(update_all_programs(live_neighbours(context.shell)));
}

}  // namespace vemora::commands

// The settings row and the settings commands.
//
// `get_setting` reads the first row of table `setting` with its own
// connection ("No data" when the table is empty); the download services use
// it for the download directory. The commands run as their own tasks:
// `setting_data` answers the row's JSON form; `setting_save` writes the
// three values into that row and hands the new rate on (speed_limit_hook.h)
// (refusing a switched-on limit of 0 or less, "Speed limit cannot be 0");
// `setting_choose_dir` shows the folder dialog over "setting" and answers the
// chosen path or null. `setting_choose_dir` runs on a thread of its own,
// since it waits for the user as long as the dialog is open, and shows one
// dialog at a time: a call while one is open is refused ("A folder dialog
// is already open"), so neither pages nor the user can pile up threads.
#pragma once

#include "entities/setting.h"
#include "bridge/command.h"
#include "support/result.h"

namespace vemora {

Result<SettingRow> get_setting();

}  // namespace vemora

namespace vemora::commands {

CommandOutcome setting_data(CommandContext& context, const Args& args);
CommandOutcome setting_save(CommandContext& context, const Args& args);
CommandOutcome setting_choose_dir(CommandContext& context, const Args& args);

}  // namespace vemora::commands

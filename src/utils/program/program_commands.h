// The command bodies of the installer run, opening an installed download,
// uninstall and update detection. The installer and uninstaller runs have
// threads of their own (they wait for as long as the user takes); the
// others block a pool worker on the registry or the catalogue. Each answers
// as the command table expects; install_flow.h, uninstall.h and update_check.h
// hold the flows themselves.
#pragma once

#include <string>

#include "bridge/command.h"
#include "platform/shell.h"

namespace vemora {

// Starts an installed program from its executable (as the registry names
// it) through the shell's opener. The pages are told nothing either way; a
// failure goes to the log as "[open] cannot start PATH: REASON".
void open_installed_program(platform::Shell& shell, const std::string& exe_path);

}  // namespace vemora

namespace vemora::commands {

CommandOutcome download_install(CommandContext& context, const Args& args);  // {appId}
CommandOutcome download_open(CommandContext& context, const Args& args);     // {appId}
CommandOutcome uninstall(CommandContext& context, const Args& args);         // {name}
CommandOutcome update_init(CommandContext& context, const Args& args);
CommandOutcome update_all(CommandContext& context, const Args& args);

}  // namespace vemora::commands

// The command `migrate_database`: the version check and the column
// migration of all five tables on request, with its own connection. The
// first failing table ends it with that table's error; the ones before stay
// migrated. Runs as its own task; no page calls it.
#pragma once

#include "bridge/command.h"

namespace vemora::commands {

CommandOutcome migrate_database(CommandContext& context, const Args& args);

}  // namespace vemora::commands

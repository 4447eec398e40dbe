// The 45 commands of the pages, in one table.
//
// Each row gives the exact (case-sensitive) name, the argument keys and
// types in reading order, where the body runs and the body itself. A body
// lives beside the module that serves it; this table is the one place that
// names them all.
#pragma once

#include <span>
#include <string_view>

#include "bridge/command.h"

namespace vemora {

std::span<const CommandSpec> command_table();
const CommandSpec* find_command(std::string_view name);

}  // namespace vemora

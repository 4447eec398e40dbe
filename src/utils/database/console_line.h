// One plain diagnostic line on standard output (no timestamp): the schema
// operations and the start-up data messages print this way. Any thread.
#pragma once

#include <string_view>

namespace vemora {

void console_line(std::string_view message);

}  // namespace vemora

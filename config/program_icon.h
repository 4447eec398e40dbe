// The program's window icon: the UI's logo (four rounded tiles on a
// transparent square), rendered from its SVG to a 256 x 256 PNG at build
// time and decoded here into RGBA. Pure; any thread may call.
#pragma once

#include "platform/app_context.h"

namespace vemora {

inline constexpr std::uint32_t kProgramIconSize = 256;

// Empty image (0 x 0) only if the embedded picture cannot be decoded.
platform::IconImage load_program_icon();

}  // namespace vemora

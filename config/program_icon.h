// The program's logo: four rounded tiles (red-orange, blue, yellow, green)
// in a 2 x 2 grid on a transparent 256 x 256 square, drawn in code so no
// image file has to be read or shipped. Pure; any thread may call.
#pragma once

#include "platform/app_context.h"

namespace vemora {

inline constexpr std::uint32_t kProgramIconSize = 256;

platform::IconImage draw_program_icon();

}  // namespace vemora

#include "utils/program/installed_programs.h"

namespace vemora {

// Stand-in until the registry scan lands: no program is installed.
std::vector<ProgramInfo> list_installed_programs() { return {}; }

}  // namespace vemora

/*
 * Joins name and version without a separator: "App1" with "2" and "App" with "12" both hash
 * "App12".
 */
#include "utils/program/program_info.h"

#include "platform/md5.h"

namespace vemora {

std::string program_key_md5(const ProgramInfo& program) {
  return md5_hex(program.display_name + program.display_version);
}

}  // namespace vemora

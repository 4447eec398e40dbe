// Uninstalling a program by its display name.
//
// The first listed program of exactly that name (byte for byte) has its
// own uninstall command run: the quiet one when it has one, else the plain
// one, printed first on a line of its own. The command is a Windows
// command line from the registry: its program path is quoted where an
// unquoted path with blanks names an existing ".exe" (command_line.h), the
// rest is handed over as written, never through a shell, and it is waited for with everything it starts (process_wait.h)
// on a thread of the run's own, so several uninstalls may run at once. The
// answer is 0 when no listed program has the name afterwards, 302 when one
// still does (the uninstaller failed, was cancelled or could not start).
// Before answering, the program list is refreshed ("程序列表重新初始化失败："
// and the text when that fails), and after a 100 ms pause the download
// list is sent. It never fails and writes nothing itself.
#pragma once

#include <cstdint>
#include <string>

#include "utils/program/program_neighbours.h"

namespace vemora {

// 0 or 302, as above.
std::int64_t uninstall_program(const ProgramNeighbours& around, const std::string& name);

}  // namespace vemora

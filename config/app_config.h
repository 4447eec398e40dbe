// The program's compiled-in configuration.
//
// `generate_context` assembles the identity (product name, version,
// identifier), the window table (main, start, setting), the grant that lets
// only "main" use the shell's own page-side operations, and the program
// icon, all from constants: it reads no file and touches nothing outside
// memory. Start-up calls it once on a thread of its own; the value it
// answers is read-only afterwards.
#pragma once

#include "platform/app_context.h"

namespace vemora {

platform::AppContext generate_context();

}  // namespace vemora

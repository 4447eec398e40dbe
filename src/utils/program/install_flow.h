// Installing a downloaded app: run its verified installer, wait for it and
// everything it starts, record the outcome and tell the pages.
//
// The run works on the app's `download` row with one connection:
//
//   claim the app (install_guard.h)  ->  installing  ->  push thread
//   -> the installer run and its outcome (installer_run.h)
//
// `install_program` is written only with installed and `error` only with
// installation failed;
// every write names only the columns it changes. The claim ends as soon
// as the outcome is written. A failure then stops the push thread, sends
// the download list and sends "install_error" (`InstallErrorPayload`); a
// success refreshes the program list, pauses 100 ms, stops the push thread
// and sends the download list. Store failures end the run with their text
// (the push thread is stopped first); the installer's own failures are no
// error of the run. It blocks its caller for the installer's whole run.
#pragma once

#include <cstdint>
#include <string>

#include "support/result.h"
#include "utils/program/installer_run.h"
#include "utils/program/program_neighbours.h"

namespace vemora {

Status install_app(const ProgramNeighbours& around, std::int64_t app_id);

}  // namespace vemora

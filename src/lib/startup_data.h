// The setup hook's data steps.
//
// `setup_init_database` brings "Store.dat" up to date; `setup_settings_and_downloads`
// makes sure the settings row exists, hands the stored speed limit to the
// download manager, turns interrupted downloads into paused ones, sends the
// first download list and starts the progress pusher. The setup hook drives
// both to completion from the main thread; neither can stop the start-up:
// every failure becomes a diagnostic line.
#pragma once

#include "platform/shell.h"

namespace vemora {

void setup_init_database();
void setup_settings_and_downloads(platform::Shell& shell);

}  // namespace vemora

#include "lib/startup_data.h"

namespace vemora {

// The database module fills these in.
void setup_init_database() {}
void setup_settings_and_downloads(platform::Shell&) {}

}  // namespace vemora

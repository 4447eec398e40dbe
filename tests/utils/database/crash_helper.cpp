// Runs the start-up initialisation once and dies abruptly at the rebuild
// step named by VEMORA_CRASH_AT ("after_backup", "after_drop",
// "after_create", "mid_restore"), as a power cut or a killed process would.
// The crash test execs it once per step with its own XDG_DATA_HOME.
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "utils/database/init_database.h"
#include "utils/database/rebuild.h"

namespace {

// The exit code that tells the test the crash point was reached.
constexpr int kCrashed = 70;

void crash_when_named(std::string_view point) {
  const char* wanted = std::getenv("VEMORA_CRASH_AT");
  if (wanted != nullptr && point == wanted) _exit(kCrashed);
}

}  // namespace

int main() {
  vemora::db::set_rebuild_crash_hook(crash_when_named);
  return vemora::db::init_database().ok() ? 0 : 1;
}

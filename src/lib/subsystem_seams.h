// The calls that run up a layer, bound once at start-up.
//
// A lower library that must reach a higher one is handed a function instead
// of linking it: the download completion starts the installer run, and a
// saved setting sets the download manager's speed limit. `bind_subsystem_seams`
// hands over the real ones. The program's start calls it before the first
// command, and so does every test that calls commands the way a page does;
// only the first call binds, so a later one never races a running hook.
#pragma once

namespace vemora {

void bind_subsystem_seams();

}  // namespace vemora

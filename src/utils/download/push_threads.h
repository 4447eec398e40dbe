// Push threads: one application's download record, sent once a second.
//
// The installer run starts one for the app it installs (and pages may, by
// command), so that row keeps moving while nothing else reports it. The
// process-wide registry maps an app id to its thread's stop flag under one
// mutex (never held with another lock, nor while a thread starts or a push
// runs); an id is registered at most once, by the thread's start, and
// removed by the thread itself when it ends. A stop sets the flag, wakes
// the thread out of its one-second sleep and waits, at most 2 s, until it
// has gone, so no push arrives after the caller's own final list. A thread
// that cannot be started leaves no entry. At most `kMaxPushThreads` are
// registered at once (one per installer run is the usual count): a start
// past that is refused, so a page cannot fill the process with threads.
// Each push reads the row and the
// manager's snapshot and emits "download_progress" with one record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "bridge/command.h"
#include "platform/shell.h"
#include "support/result.h"

namespace vemora {

inline constexpr std::size_t kMaxPushThreads = 128;

Status start_push_thread(platform::Shell& shell, std::int64_t app_id);
Status stop_push_thread(std::int64_t app_id);
std::vector<std::int64_t> active_push_threads();
// One push for the app (also used by the thread's first pass).
void push_app_progress_once(platform::Shell& shell, std::int64_t app_id);

}  // namespace vemora

namespace vemora::commands {

CommandOutcome start_force_push_thread(CommandContext& context, const Args& args);
CommandOutcome stop_force_push_thread(CommandContext& context, const Args& args);
CommandOutcome get_active_push_threads(CommandContext& context, const Args& args);

}  // namespace vemora::commands

// One lock per application's download.
//
// The commands that change a download (start, pause, resume, delete) and
// the completion of a transfer take the app's lock around their row
// writes and their queue or cancel calls, so a finished transfer's outcome
// is either applied before a newer start writes the row or found stale
// after it. The lock is never held across a catalogue fetch; a cancel wait
// under it is bounded (5 s). Locks are made on first use and kept.
#pragma once

#include <cstdint>
#include <mutex>

namespace vemora {

std::unique_lock<std::mutex> lock_download(std::int64_t app_id);

}  // namespace vemora

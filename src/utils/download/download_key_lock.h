// One lock per application's download.
//
// The commands that change a download (start, pause, resume, delete) and
// the completion of a transfer take the app's lock around their row
// writes and their queue or cancel calls, so a finished transfer's outcome
// is either applied before a newer start writes the row or found stale
// after it. The lock is never held across a catalogue fetch; a cancel wait
// under it is bounded (5 s). Locks are made on first use and kept.
//
// Whether a file name is free is read from every app's row, so a start
// holds the one names lock from that reading until its own row names the
// file; two apps starting at once would otherwise both find one name free
// and write one file. It is taken after the app's lock, never before it,
// and never held across a wait.
#pragma once

#include <cstdint>
#include <mutex>

namespace vemora {

std::unique_lock<std::mutex> lock_download(std::int64_t app_id);
std::unique_lock<std::mutex> lock_download_names();

}  // namespace vemora

// The download commands: start, smart start, pause, resume, delete and the
// download folder, with the record each keeps in table `download`.
//
// Status rules: a start refuses a row that is queued (0) or completed (3);
// the smart start always starts afresh: it cancels the old transfer,
// waits (at most 5 s) for its worker to stop, and only then deletes the
// old file. Pause acts only on a row that is queued or running, resume only
// on one that is paused, failed, or queued without a task (a transfer whose
// end never reached the store). A download whose transfer completed is
// never fetched again: a start, a smart start or a resume of a row not
// recorded as completed first records an end the row is missing
// (download_completion.h), and then has nothing to fetch. Every start, and
// the resume of a failed row, rewrites what the row takes from the
// catalogue's current record (address, file, need_launch, size, md5,
// version name, installer parameters); a paused row continues its own
// file, unless its address now answers that the file is gone (404, 410):
// then the resume takes the current record too. A key never gets a second
// task while one is queued or running. Each change sends the whole list.
//
// Threads: the bodies that fetch the catalogue record (the starts and
// resume) run on the network pool; the others on the wait pool, never on
// the command runtime, since each takes the app's lock
// (download_key_lock.h), which a start or a deletion holds while it waits,
// at most 5 s, for a cancelled worker. The internal operations take the
// shell and return success or the error text the page receives.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/command.h"
#include "platform/shell.h"
#include "support/result.h"
#include "utils/download/download_manager.h"

namespace vemora {

inline constexpr std::chrono::milliseconds kCancelWait{5000};

// The starts, and the resume of a failed download, take the app's record
// from the catalogue at `base` (start_record.h); without it, from
// `API_BASE_URL`.
Status start_download(std::string_view base, platform::Shell& shell, std::int64_t app_id, bool need_launch);
Status start_download(platform::Shell& shell, std::int64_t app_id, bool need_launch);
Status start_download_smart(std::string_view base, platform::Shell& shell, std::int64_t app_id, bool need_launch);
Status start_download_smart(platform::Shell& shell, std::int64_t app_id, bool need_launch);
Status pause_download(platform::Shell& shell, std::int64_t app_id);
Status resume_download(std::string_view base, platform::Shell& shell, std::int64_t app_id);
Status resume_download(platform::Shell& shell, std::int64_t app_id);
// A failed row starts afresh from the catalogue's current record; its
// partial file goes when the record names another file or version.
Status retry_failed_download(std::string_view base, platform::Shell& shell, std::int64_t app_id);
Status pause_all_downloads(platform::Shell& shell);
Status resume_all_downloads(platform::Shell& shell);
Status delete_download_and_file(platform::Shell& shell, std::int64_t app_id);
Status delete_all_downloads(platform::Shell& shell);
Status open_download_folder(platform::Shell& shell);

// Queues the row's transfer unless its key already has a queued or running
// task. With `record_base` the transfer resumes the row's stored address:
// when that answers that the file is gone (404, 410), the download takes
// the current record from the catalogue at `record_base` and starts again,
// as a failed one's retry does.
void spawn_download_task(platform::Shell& shell, std::int64_t app_id, const std::string& url, const std::string& path,
                         const std::string& md5, std::uint64_t size,
                         std::optional<std::string> record_base = std::nullopt);

}  // namespace vemora

namespace vemora::commands {

CommandOutcome download_start(CommandContext& context, const Args& args);
CommandOutcome download_start_smart(CommandContext& context, const Args& args);
CommandOutcome download_pause(CommandContext& context, const Args& args);
CommandOutcome download_pause_all(CommandContext& context, const Args& args);
CommandOutcome download_resume(CommandContext& context, const Args& args);
CommandOutcome download_resume_all(CommandContext& context, const Args& args);
CommandOutcome download_del(CommandContext& context, const Args& args);
CommandOutcome download_del_all(CommandContext& context, const Args& args);
CommandOutcome download_folder(CommandContext& context, const Args& args);

}  // namespace vemora::commands

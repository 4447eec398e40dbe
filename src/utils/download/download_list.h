// The download list the pages show, and how it reaches them.
//
// `list_downloads` reads every row of table `download`, newest first, and
// merges each with the manager's live figures for its key (a running task
// wins over a queued one): queued or downloading from the task, its total
// and downloaded bytes when known, else the row's size and the file's length.
// `emit_download_progress` sends the whole list as "download_progress";
// `emit_download_row` sends one row's record (a finished or failed
// transfer, so the pages stop showing it as downloading). The progress
// pusher (`start_progress_pusher`) checks once a second, on an Asio timer
// that holds no worker while it waits, whether the manager holds any task,
// and then sends the records still moving (`keep_pushed_progress`: queued,
// downloading, paused, or installing). Every call opens its own connection; failures to
// read or to emit are swallowed (`download_data` rejects with the text).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "entities/download.h"
#include "bridge/command.h"
#include "bridge/records.h"
#include "platform/shell.h"
#include "support/result.h"
#include "utils/download/download_manager.h"

namespace vemora {

Result<std::vector<DownloadRecord>> list_downloads();
// One row merged with a task's figures (nothing: no task for it).
DownloadRecord download_record(const DownloadRow& row, const std::optional<TaskProgress>& task);
bool keep_pushed_progress(const DownloadRecord& record);

void emit_download_progress(platform::Shell& shell);
void emit_download_row(platform::Shell& shell, std::int64_t app_id);

// Starts the once-a-second pusher on the runtime; it runs until the process ends.
void start_progress_pusher(platform::Shell& shell);
// One pass of the pusher.
void push_progress_once(platform::Shell& shell);

// The live figures by application id; a key that is no number is id 0.
std::int64_t app_id_of_key(std::string_view key);

}  // namespace vemora

namespace vemora::commands {

CommandOutcome download_data(CommandContext& context, const Args& args);

}  // namespace vemora::commands

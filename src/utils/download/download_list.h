// The download list the pages show, and how it reaches them.
//
// `list_downloads` reads every row of table `download`, newest first, and
// merges each row that is still queued with the manager's live figures for
// its key (a running task wins over a queued one): queued or downloading
// from the task, its total and downloaded bytes when known, else the row's
// size and the file's length. A row stored as paused, failed or completed
// shows its own state whatever task the manager still holds for it.
// `emit_download_progress` sends the whole list as "download_progress";
// `emit_download_row` sends one row's record (a finished or failed
// transfer, so the pages stop showing it as downloading). The progress
// pusher (`start_progress_pusher`) checks once a second, on an Asio timer
// that holds no worker while it waits, whether the manager holds any task,
// and then sends the records still moving (`keep_pushed_progress`: queued,
// downloading, paused, or installing); once the last task has gone and
// every worker has ended, it sends the whole list once, so the last list
// the pages receive is the rows' own. Every call opens its own connection;
// failures to read or to emit are swallowed (`download_data` rejects with
// the text).
//
// Order. The pages merge every list into what they hold, so a list read
// before a change and sent after the change's own event would undo it.
// Each list is read and sent under one lock, and the other events that
// change the list ("download_delete") go out under it too
// (`emit_in_list_order`): the pages receive lists in the order they were
// read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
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

// Sends an event that changes the list, after any list read before it.
void emit_in_list_order(platform::Shell& shell, const std::string& event, const std::string& payload_json);

// The pusher's passes, one at a time: it remembers whether it owes the
// pages the whole list (tasks ran, or a worker ended, since the last one).
class ProgressPusher {
 public:
  void pass(platform::Shell& shell);

 private:
  bool owes_whole_list_ = false;
  std::uint64_t seen_ended_ = 0;
};

// Starts the once-a-second pusher on the runtime; it runs until the process ends.
void start_progress_pusher(platform::Shell& shell);
// One pass of a pusher of its own (one caller at a time).
void push_progress_once(platform::Shell& shell);

// The live figures by application id; a key that is no number is id 0.
std::int64_t app_id_of_key(std::string_view key);

}  // namespace vemora

namespace vemora::commands {

CommandOutcome download_data(CommandContext& context, const Args& args);

}  // namespace vemora::commands

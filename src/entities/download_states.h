// The states of a download and of its installation, counted in four number
// spaces. The integers are what table `download` stores and what the pages
// read in every record, so each value is fixed; `code` gives the integer a
// column or a record holds.
//
// `DownloadStatus`, a row's and a record's `status`:
//   0 queued       a transfer was asked for (start, resume); kept while it runs
//   1 downloading  never stored: a record shows it while the row's transfer
//                  runs in the manager
//   2 paused       stopped by the user, or found unfinished at start-up
//   3 completed    the file is complete and carries its final name
//   5 failed       the transfer ended in an error; `error` holds its text
// `TransferStatus`, how a transfer ended (`DownloadOutcome`), never stored:
//   3 completed, 4 cancelled, 5 failed. Completed and failed become the row's
//   statuses of the same names and numbers; a cancel leaves the row as it is.
// `TaskState`, a task in the manager's snapshot: 0 queued, 1 running; a
//   record shows them as queued and downloading (`shown_status`).
// `InstallStatus`, a row's and a record's `install_status`:
//   0 not installed, 1 installing, 2 installed, 3 installation failed.
#pragma once

#include <cstdint>

namespace vemora {

enum class DownloadStatus : std::int64_t { queued = 0, downloading = 1, paused = 2, completed = 3, failed = 5 };

enum class TransferStatus : std::uint8_t { completed = 3, cancelled = 4, failed = 5 };

enum class TaskState : std::uint8_t { queued = 0, running = 1 };

enum class InstallStatus : std::int64_t { not_installed = 0, installing = 1, installed = 2, failed = 3 };

constexpr std::int64_t code(DownloadStatus status) { return static_cast<std::int64_t>(status); }
constexpr std::int64_t code(InstallStatus status) { return static_cast<std::int64_t>(status); }

// Whether a stored or shown `status` code asks for a transfer or has one running.
constexpr bool queued_or_downloading(std::int64_t status) {
  return status == code(DownloadStatus::queued) || status == code(DownloadStatus::downloading);
}

constexpr DownloadStatus shown_status(TaskState state) {
  return state == TaskState::running ? DownloadStatus::downloading : DownloadStatus::queued;
}

}  // namespace vemora

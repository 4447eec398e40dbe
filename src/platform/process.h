// Processes that the store starts and follows to their end.
//
// `start_process` starts one program from an argument vector (never through
// a shell): the first element is the program's path, the others are handed
// over as they are. Arguments that came as one text in Windows syntax (an
// installer's parameters, the rest of an uninstall command) are given as a
// `ProcessCommand`: Windows programs read their command line themselves, by
// rules of their own (NSIS wants "/D=" unquoted and last, "/v\"...\"" passes
// quotes on to an inner installer), so on Windows that text follows the
// quoted program and arguments exactly as written; where programs start
// from a vector, its cut by the C runtime's rules stands in. A bare name
// without folder or drive ("msiexec") is the system folder's program,
// never a file of the working directory. The new process inherits no
// descriptor or handle of the store, and its standard input is empty. It
// answers once the program runs, or with the reason it could not be started.
//
// A run then reports, in the order they were seen, what happens to the
// started process and to every process it starts, at any depth:
//
//   started  the started process itself (first report, exactly once);
//   child    a descendant seen for the first time, with the process that
//            created it and its creation time (`parent` is the started
//            process when the creator had already gone unseen);
//   ended    a process of the run ended; `exit_code` is present when the
//            code could be collected (a descendant reaped by its own living
//            parent has none: the code was its parent's business);
//   done     the started process and every descendant have ended; nothing
//            is reported after it.
//
// Creation times are opaque ticks, comparable only with each other within
// one run; they tell a reused process id from the process first seen under
// it. Process ids may repeat within a run.
//
// A run belongs to one thread at a time. Dropping a run before `done`
// stops the reports, never the processes.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/result.h"

namespace vemora::platform {

struct ProcessReport {
  enum class Kind { started, child, ended, done };
  Kind kind = Kind::done;
  std::uint32_t pid = 0;
  std::uint32_t parent = 0;                // child only
  std::uint64_t start_time = 0;            // started and child
  std::optional<std::uint32_t> exit_code;  // ended only
  bool operator==(const ProcessReport&) const = default;
};

class ProcessRun {
 public:
  virtual ~ProcessRun() = default;
  // The next reports, waiting at most `timeout` for the first of them;
  // empty when nothing happened in that time. After `done` it stays empty.
  virtual std::vector<ProcessReport> next_reports(std::chrono::milliseconds timeout) = 0;
};

struct ProcessCommand {
  std::vector<std::string> argv;         // the program and the store's own arguments
  std::string written;                   // the rest as written, its leading blank included
  std::vector<std::string> written_cut;  // `written` cut by the C runtime's rules
};

// The error text is the system's reason: on Linux "execve失败：" followed
// by the system's message and " (os error N)".
Result<std::unique_ptr<ProcessRun>> start_process(const ProcessCommand& command);

// The window that owns the system's prompts about the programs started from
// now on (on Windows the elevation prompt of an installer that asks for
// it), as a native window handle value; 0 for none. Linux shows no such
// prompt and keeps nothing. Any thread.
void set_prompt_owner(std::int64_t native_window);

inline Result<std::unique_ptr<ProcessRun>> start_process(const std::vector<std::string>& argv) {
  return start_process(ProcessCommand{argv, {}, {}});
}

}  // namespace vemora::platform

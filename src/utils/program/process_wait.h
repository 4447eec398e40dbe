// Running an installer or uninstaller and waiting for everything it starts.
//
// `run_process_and_wait` starts the argument vector (platform/process.h)
// and follows the run on a thread of its own, never a pool worker's, so
// any number of runs may wait at once; the caller blocks until the run is
// over. There is no time limit.
//
// A run is over only when the started process and every process it
// started, at any depth, have ended. The code it answers is the started
// process's own; when that process ended with 0 while children it started
// still ran (a bootstrapper handing off to the real installer), the first
// non-zero code among those children, followed the same way. A child's 0
// never hides the started process's failure. A child belongs to the
// process of its parent's id whose creation time is not later than its
// own, so a reused id never makes a stranger its parent.
//
// `ProcessTree` is that bookkeeping on its own, fed with the platform's
// reports; it writes the run's log lines through the sink it is given.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"
#include "support/result.h"

namespace vemora {

using LineSink = std::function<void(std::string_view)>;

// The timestamped log line (standard output and the debugger channel).
void log_run_line(std::string_view line);

class ProcessTree {
 public:
  explicit ProcessTree(LineSink sink) : sink_(std::move(sink)) {}

  void take(const platform::ProcessReport& report);
  bool done() const { return done_; }
  // The run's code as described above; 0 before anything ended.
  std::uint32_t exit_code() const;

 private:
  struct Node {
    std::uint32_t pid = 0;
    std::uint64_t start_time = 0;
    std::size_t parent = 0;  // index; the root is its own parent
    bool ended = false;
    bool code_known = false;
    std::uint32_t code = 0;
    std::uint64_t end_order = 0;
  };
  std::size_t parent_of(std::uint32_t pid, std::uint64_t start_time) const;
  std::uint32_t code_of(std::size_t index) const;
  std::uint32_t code_after(std::size_t index, std::uint64_t order) const;

  LineSink sink_;
  std::vector<Node> nodes_;
  std::uint64_t ends_ = 0;
  bool done_ = false;
};

// The exit code, or the platform's text when the program could not start.
Result<std::uint32_t> run_process_and_wait(const platform::ProcessCommand& command,
                                           const LineSink& sink = log_run_line);

inline Result<std::uint32_t> run_process_and_wait(const std::vector<std::string>& argv,
                                                  const LineSink& sink = log_run_line) {
  return run_process_and_wait(platform::ProcessCommand{argv, {}, {}}, sink);
}

}  // namespace vemora

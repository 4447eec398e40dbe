#include "utils/program/process_wait.h"

#include <future>
#include <thread>

#include "support/log.h"

namespace vemora {

using platform::ProcessReport;

void log_run_line(std::string_view line) { log_line(line); }

void ProcessTree::take(const ProcessReport& report) {
  switch (report.kind) {
    case ProcessReport::Kind::started:
      nodes_.push_back(Node{report.pid, report.start_time, 0});
      sink_("等待进程退出：PID " + std::to_string(report.pid));
      break;
    case ProcessReport::Kind::child: {
      if (nodes_.empty()) break;
      std::size_t parent = parent_of(report.parent, report.start_time);
      nodes_.push_back(Node{report.pid, report.start_time, parent});
      sink_("发现子进程: " + std::to_string(report.pid));
      sink_("打开子进程句柄: " + std::to_string(report.pid));
      break;
    }
    case ProcessReport::Kind::ended:
      // The latest process of that id that is still running.
      for (std::size_t i = nodes_.size(); i-- > 0;) {
        Node& node = nodes_[i];
        if (node.pid != report.pid || node.ended) continue;
        node.ended = true;
        node.end_order = ++ends_;
        node.code_known = report.exit_code.has_value();
        node.code = report.exit_code.value_or(0);
        sink_("开始查找子进程: " + std::to_string(report.pid));
        break;
      }
      break;
    case ProcessReport::Kind::done: done_ = true; break;
  }
}

// The newest process of that id created no later than the child; the
// started process when none is (its creator was never seen).
std::size_t ProcessTree::parent_of(std::uint32_t pid, std::uint64_t start_time) const {
  for (std::size_t i = nodes_.size(); i-- > 0;) {
    if (nodes_[i].pid == pid && nodes_[i].start_time <= start_time) return i;
  }
  return 0;
}

std::uint32_t ProcessTree::exit_code() const {
  if (nodes_.empty()) return 0;
  return code_of(0);
}

std::uint32_t ProcessTree::code_of(std::size_t index) const {
  const Node& node = nodes_[index];
  if (node.code != 0) return node.code;
  if (!node.ended) return 0;
  return code_after(index, node.end_order);
}

// Descendants of `index` that ended after the end numbered `order` took the
// work over; the first failure among them, in creation order, is the run's.
// A descendant without a code was reaped by its own parent, so it ended
// before that parent: only its own descendants can still have outlived.
std::uint32_t ProcessTree::code_after(std::size_t index, std::uint64_t order) const {
  for (std::size_t i = index + 1; i < nodes_.size(); ++i) {
    const Node& child = nodes_[i];
    if (child.parent != index) continue;
    bool outlived = child.code_known && child.end_order > order;
    std::uint32_t code = outlived ? code_of(i) : code_after(i, order);
    if (code != 0) return code;
  }
  return 0;
}

namespace {

Result<std::uint32_t> follow_run(const platform::ProcessCommand& command, const LineSink& sink) {
  auto run = platform::start_process(command);
  if (!run) return make_error(run.error());
  ProcessTree tree(sink);
  while (!tree.done()) {
    for (const auto& report : (*run)->next_reports(std::chrono::milliseconds(500))) tree.take(report);
  }
  std::uint32_t code = tree.exit_code();
  sink("exit_code: " + std::to_string(code));
  print_line(std::to_string(code));
  return code;
}

}  // namespace

Result<std::uint32_t> run_process_and_wait(const platform::ProcessCommand& command, const LineSink& sink) {
  std::packaged_task<Result<std::uint32_t>()> wait([&] { return follow_run(command, sink); });
  auto result = wait.get_future();
  std::thread(std::move(wait)).join();
  return result.get();
}

}  // namespace vemora

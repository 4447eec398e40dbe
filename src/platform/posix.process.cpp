// Processes on Linux: every run goes through vemora-process-reaper, which
// is the run's child subreaper and tells us about each process on a pipe.
// The helper is looked for beside the running program first, then where
// the build put it.
//
// Programs are named the Windows way, as the registry names them. A bare
// name ("MsiExec.exe", "msiexec") is the system folder's program, as
// Windows resolves it, and never a file of the working directory: here the
// System32 folder of drive C under the machine root (drive_path.h).
#include "platform/process.h"
#include "platform/windows_start.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <sstream>

#include "platform/drive_path.h"
#include "support/os_error.h"

#ifndef VEMORA_PROCESS_REAPER
#define VEMORA_PROCESS_REAPER "vemora-process-reaper"
#endif

extern char** environ;

namespace vemora::platform {
namespace {

constexpr const char* kHelperName = "vemora-process-reaper";

std::string helper_path() {
  std::error_code error;
  auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    auto beside = self.parent_path() / kHelperName;
    if (::access(beside.c_str(), X_OK) == 0) return beside.string();
  }
  return VEMORA_PROCESS_REAPER;
}

std::string resolve_program(const std::string& program) {
  const std::string file = bare_program_file(program);
  return file.empty() ? program : native_path("C:\\Windows\\System32\\" + file).string();
}

template <typename T>
bool parse_number(const std::string& text, T& out) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc() && end == text.data() + text.size();
}

// One helper line as a report; nothing for a line we do not know.
std::optional<ProcessReport> parse_report(const std::string& line) {
  std::istringstream in(line);
  std::string word, a, b, c;
  in >> word >> a >> b >> c;
  ProcessReport report;
  if (word == "started" && parse_number(a, report.pid) && parse_number(b, report.start_time)) {
    report.kind = ProcessReport::Kind::started;
    return report;
  }
  if (word == "child" && parse_number(a, report.pid) && parse_number(b, report.parent) &&
      parse_number(c, report.start_time)) {
    report.kind = ProcessReport::Kind::child;
    return report;
  }
  if (word == "ended" && parse_number(a, report.pid)) {
    report.kind = ProcessReport::Kind::ended;
    std::uint32_t code = 0;
    if (parse_number(b, code)) report.exit_code = code;
    return report;
  }
  if (word == "done") {
    report.kind = ProcessReport::Kind::done;
    return report;
  }
  return std::nullopt;
}

class HelperRun final : public ProcessRun {
 public:
  HelperRun(pid_t helper, int fd) : helper_(helper), fd_(fd) {}
  ~HelperRun() override {
    if (fd_ >= 0) ::close(fd_);
    // A helper still running keeps following its programs; it is reaped
    // when we are, never killed.
    if (!reaped_) ::waitpid(helper_, nullptr, WNOHANG);
  }

  std::vector<ProcessReport> next_reports(std::chrono::milliseconds timeout) override {
    if (queued_.empty()) read_reports(timeout);
    return std::exchange(queued_, {});
  }

  // Waits for the first report: the program runs, or the reason it did not.
  Status wait_started() {
    while (queued_.empty() && error_.empty()) read_reports(std::chrono::milliseconds(1000));
    if (!error_.empty()) return make_error(error_);
    if (queued_.front().kind != ProcessReport::Kind::started) return make_error("execve失败：" + os_error_text(EPROTO));
    return {};
  }

 private:
  void read_reports(std::chrono::milliseconds timeout) {
    if (done_) return;
    pollfd watch{fd_, POLLIN, 0};
    if (::poll(&watch, 1, static_cast<int>(timeout.count())) <= 0) return;
    char chunk[4096];
    ssize_t n = ::read(fd_, chunk, sizeof chunk);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0) {
      // The helper is gone without a word; nothing more can be learnt.
      if (queued_.empty() && error_.empty() && !started_) error_ = "execve失败：" + os_error_text(ECHILD);
      finish();
      return;
    }
    pending_.append(chunk, static_cast<std::size_t>(n));
    std::size_t end;
    while (!done_ && (end = pending_.find('\n')) != std::string::npos) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      take_line(line);
    }
  }

  void take_line(const std::string& line) {
    if (line.rfind("error ", 0) == 0) {
      int code = 0;
      parse_number(line.substr(6), code);
      error_ = "execve失败：" + os_error_text(code);
      done_ = true;  // no done report: the run never began
      reap_helper();
      return;
    }
    auto report = parse_report(line);
    if (!report) return;
    if (report->kind == ProcessReport::Kind::started) started_ = true;
    if (report->kind == ProcessReport::Kind::done) {
      finish();
      return;
    }
    queued_.push_back(*report);
  }

  void finish() {
    if (done_) return;
    done_ = true;
    if (started_) queued_.push_back(ProcessReport{});
    reap_helper();
  }

  void reap_helper() {
    while (::waitpid(helper_, nullptr, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
  }

  pid_t helper_;
  int fd_;
  std::string pending_;
  std::string error_;
  std::vector<ProcessReport> queued_;
  bool started_ = false;
  bool done_ = false;
  bool reaped_ = false;
};

struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
};

}  // namespace

Result<std::unique_ptr<ProcessRun>> start_process(const ProcessCommand& command) {
  const std::vector<std::string>& argv = command.argv;
  if (argv.empty() || argv.front().empty()) return make_error("execve失败：" + os_error_text(ENOENT));
  // Without a machine root a bare name names no file.
  const std::string program = resolve_program(argv.front());
  if (program.empty()) return make_error("execve失败：" + os_error_text(ENOENT));
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return make_error("execve失败：" + os_error_text(errno));

  SpawnSetup setup;
  // Empty input, no console of ours, and no descriptor but the report pipe.
  posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&setup.actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&setup.actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&setup.actions, pipe_fds[1], 3);
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, 4);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&setup.attributes, &none);
  posix_spawnattr_setsigdefault(&setup.attributes, &all);
  posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  const std::string helper = helper_path();
  std::vector<std::string> helper_args{helper, "--"};
  helper_args.insert(helper_args.end(), argv.begin(), argv.end());
  helper_args.insert(helper_args.end(), command.written_cut.begin(), command.written_cut.end());
  helper_args[2] = program;
  std::vector<char*> raw;
  for (auto& arg : helper_args) raw.push_back(arg.data());
  raw.push_back(nullptr);

  pid_t helper_pid = 0;
  int spawned = ::posix_spawn(&helper_pid, helper.c_str(), &setup.actions, &setup.attributes, raw.data(), environ);
  ::close(pipe_fds[1]);
  if (spawned != 0) {
    ::close(pipe_fds[0]);
    return make_error("execve失败：" + os_error_text(spawned));
  }
  auto run = std::make_unique<HelperRun>(helper_pid, pipe_fds[0]);
  if (auto started = run->wait_started(); !started) return make_error(started.error());
  return std::unique_ptr<ProcessRun>(std::move(run));
}

void set_prompt_owner(std::int64_t) {}

}  // namespace vemora::platform

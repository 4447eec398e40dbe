// vemora-process-reaper: follows one program and all it starts.
//
//   vemora-process-reaper -- PROGRAM [ARG...]
//
// The store starts this helper instead of the program itself, so that the
// store never has to become a child subreaper. The helper becomes the
// subreaper for the one run: every descendant whose parent ends is handed
// to it, so it can collect that descendant's exit code and knows when the
// last process of the run has ended. It writes one line per fact to
// descriptor 3 (the store's pipe), which no descendant inherits:
//
//   error ERRNO                      PROGRAM could not be executed
//   started PID START                the program runs
//   child PID PARENT START           a descendant first seen
//   ended PID CODE|-                 a process ended ("-": code unknown)
//   done                             nothing of the run is left
//
// Linux keeps only the low 8 bits of an exit code; Windows programs end
// with 32-bit codes (1602: cancelled by the user). A process of the run may
// leave its full code in "$VEMORA_EXIT_CODE_DIR/exit.PID" before it ends;
// the helper reports it when its low 8 bits are the code the system gave,
// so a stale file never changes an answer. The folder is private to the
// run and removed with it.
//
// START is the process's start time in clock ticks after boot (field 22 of
// /proc/PID/stat). Descendants are found by walking /proc every 10 ms
// for the first second, then every 50 ms; one that comes and goes between
// two walks is seen only if its parent ended first (then it is ours to
// reap), and is then reported with the program as its parent. A process killed by signal N ends with
// code 128 + N. The helper's own descriptors 0-2 are handed on as they are.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <optional>
#include <string>

namespace {

constexpr int kReportFd = 3;

struct Stat {
  pid_t parent = 0;
  unsigned long long start = 0;
  char state = '?';
};

std::optional<Stat> read_stat(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  char buffer[1024];
  ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
  ::close(fd);
  if (n <= 0) return std::nullopt;
  buffer[n] = '\0';
  // The command name may hold blanks and brackets: fields start after the last ')'.
  char* close = std::strrchr(buffer, ')');
  if (close == nullptr) return std::nullopt;
  Stat stat;
  int field = 3;  // the field after ") " is the state, field 3
  char* cursor = close + 2;
  while (*cursor != '\0' && field <= 22) {
    char* end = cursor;
    while (*end != ' ' && *end != '\0') ++end;
    if (field == 3) stat.state = *cursor;
    if (field == 4) stat.parent = static_cast<pid_t>(std::strtol(cursor, nullptr, 10));
    if (field == 22) stat.start = std::strtoull(cursor, nullptr, 10);
    if (*end == '\0') break;
    cursor = end + 1;
    ++field;
  }
  if (field < 22) return std::nullopt;
  return stat;
}

void report(const std::string& line) {
  std::string text = line + "\n";
  const char* data = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(kReportFd, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the store stopped listening; the run goes on
    data += n;
    left -= static_cast<std::size_t>(n);
  }
}

std::string g_code_dir;

// The full code left by the process when it agrees with the system's 8 bits.
unsigned wide_code(pid_t pid, unsigned low) {
  if (g_code_dir.empty()) return low;
  std::string path = g_code_dir + "/exit." + std::to_string(pid);
  unsigned code = low;
  if (FILE* file = std::fopen(path.c_str(), "re")) {
    unsigned long long value = 0;
    if (std::fscanf(file, "%llu", &value) == 1 && value <= 0xFFFFFFFFull && (value & 0xFFu) == low) {
      code = static_cast<unsigned>(value);
    }
    std::fclose(file);
    std::remove(path.c_str());
  }
  return code;
}

void remove_code_dir() {
  if (g_code_dir.empty()) return;
  if (DIR* dir = ::opendir(g_code_dir.c_str())) {
    while (dirent* entry = ::readdir(dir)) {
      if (entry->d_name[0] == '.') continue;
      std::remove((g_code_dir + "/" + entry->d_name).c_str());
    }
    ::closedir(dir);
  }
  ::rmdir(g_code_dir.c_str());
}

struct Tracked {
  unsigned long long start = 0;
};

class Follower {
 public:
  explicit Follower(pid_t root, unsigned long long root_start) : root_(root) { live_[root] = {root_start}; }

  // Reports every process on the system whose parent is one we follow.
  void find_new_descendants() {
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return;
    const pid_t self = ::getpid();
    while (dirent* entry = ::readdir(proc)) {
      char* end = nullptr;
      long value = std::strtol(entry->d_name, &end, 10);
      if (end == entry->d_name || *end != '\0' || value <= 0) continue;
      pid_t pid = static_cast<pid_t>(value);
      auto stat = read_stat(pid);
      if (!stat) continue;
      bool ours = stat->parent == self || live_.count(stat->parent) != 0;
      if (!ours) continue;
      auto known = live_.find(pid);
      if (known != live_.end() && known->second.start == stat->start) continue;
      pid_t parent = stat->parent == self ? root_ : stat->parent;
      adopt(pid, parent, stat->start);
    }
    ::closedir(proc);
  }

  // Collects every ended child of ours; false once we have none left.
  bool reap_ended() {
    for (;;) {
      siginfo_t info{};
      if (::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
        if (errno == EINTR) continue;
        return errno != ECHILD;
      }
      if (info.si_pid == 0) return true;
      pid_t pid = info.si_pid;
      if (live_.count(pid) == 0) {
        // Came and went between two walks, and outlived its parent.
        auto stat = read_stat(pid);
        adopt(pid, root_, stat ? stat->start : 0);
      }
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      unsigned code = WIFEXITED(status) ? wide_code(pid, static_cast<unsigned>(WEXITSTATUS(status)))
                                        : 128u + static_cast<unsigned>(WTERMSIG(status));
      report("ended " + std::to_string(pid) + " " + std::to_string(code));
      live_.erase(pid);
    }
  }

  // Descendants that ended and were reaped by their own parent.
  void forget_vanished() {
    for (auto it = live_.begin(); it != live_.end();) {
      auto stat = read_stat(it->first);
      if (stat && stat->start == it->second.start) {
        ++it;
        continue;
      }
      report("ended " + std::to_string(it->first) + " -");
      it = live_.erase(it);
    }
  }

 private:
  void adopt(pid_t pid, pid_t parent, unsigned long long start) {
    auto known = live_.find(pid);
    if (known != live_.end()) report("ended " + std::to_string(pid) + " -");  // the id was reused
    live_[pid] = {start};
    report("child " + std::to_string(pid) + " " + std::to_string(parent) + " " + std::to_string(start));
  }

  pid_t root_;
  std::map<pid_t, Tracked> live_;
};

// Often at first, when installers start their children; a long run is
// walked less often, so a waiting installer costs little.
void pause_briefly(int round) {
  long millis = round < 100 ? 10 : 50;
  timespec delay{0, millis * 1000 * 1000};
  ::nanosleep(&delay, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || std::strcmp(argv[1], "--") != 0) {
    std::fprintf(stderr, "usage: vemora-process-reaper -- PROGRAM [ARG...]\n");
    return 2;
  }
  if (::fcntl(kReportFd, F_SETFD, FD_CLOEXEC) != 0) return 2;
  ::signal(SIGPIPE, SIG_IGN);
  if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
    report("error " + std::to_string(errno));
    return 1;
  }

  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/vemora-run-XXXXXX";
  if (::mkdtemp(pattern.data()) != nullptr) {
    g_code_dir = pattern;
    ::setenv("VEMORA_EXIT_CODE_DIR", g_code_dir.c_str(), 1);
  }

  int exec_pipe[2];
  if (::pipe2(exec_pipe, O_CLOEXEC) != 0) {
    report("error " + std::to_string(errno));
    return 1;
  }
  pid_t root = ::fork();
  if (root < 0) {
    report("error " + std::to_string(errno));
    return 1;
  }
  if (root == 0) {
    ::signal(SIGPIPE, SIG_DFL);
    ::execv(argv[2], argv + 2);
    int error = errno;
    ssize_t ignored = ::write(exec_pipe[1], &error, sizeof error);
    (void)ignored;
    ::_exit(127);
  }
  ::close(exec_pipe[1]);
  int exec_error = 0;
  ssize_t got;
  do {
    got = ::read(exec_pipe[0], &exec_error, sizeof exec_error);
  } while (got < 0 && errno == EINTR);
  ::close(exec_pipe[0]);
  if (got == static_cast<ssize_t>(sizeof exec_error)) {
    while (::waitpid(root, nullptr, 0) < 0 && errno == EINTR) {
    }
    remove_code_dir();
    report("error " + std::to_string(exec_error));
    return 0;
  }

  auto root_stat = read_stat(root);
  unsigned long long root_start = root_stat ? root_stat->start : 0;
  report("started " + std::to_string(root) + " " + std::to_string(root_start));
  Follower follower(root, root_start);
  for (int round = 0;; ++round) {
    follower.find_new_descendants();
    bool more = follower.reap_ended();
    follower.forget_vanished();
    if (!more) break;
    pause_briefly(round);
  }
  remove_code_dir();
  report("done");
  return 0;
}

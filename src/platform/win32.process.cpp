// Processes on Windows: CreateProcessW in a new console, and the run's
// descendants followed through Toolhelp snapshots (child_walk.h). Every
// process of the run is held by a handle opened with SYNCHRONIZE |
// PROCESS_QUERY_LIMITED_INFORMATION, which an elevated installer grants
// where PROCESS_ALL_ACCESS is refused; holding it keeps the exit code and
// the times readable after the process ended.
#include <windows.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <atomic>
#include <map>

#include "platform/child_walk.h"
#include "platform/process.h"
#include "platform/win32.com_scope.h"
#include "platform/win32.wide_text.h"
#include "platform/windows_start.h"

namespace vemora::platform {
namespace {

// SYNCHRONIZE is what the waits need; the query right covers GetExitCodeProcess and
// GetProcessTimes.
constexpr DWORD child_access = SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION;
// How often the process list is walked while nothing ends.
constexpr DWORD walk_interval_ms = 100;

// The prompt's owner window as an integer, 0 for none. It is atomic because set_prompt_owner may
// store it while another thread is in run_elevated.
std::atomic<std::int64_t> prompt_owner{0};

// Joins the two halves of a FILETIME, which counts 100-nanosecond steps; high 1 and low 5 give
// 4294967301. As plain integers, times can be compared directly.
std::uint64_t ticks(const FILETIME& time) {
  return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

struct Times {
  std::uint64_t created = 0;
  std::uint64_t exited = 0;
};

// The exit time means something only once the process has ended, so callers use `created` for a
// live process and `exited` after its handle is signalled.
std::optional<Times> process_times(HANDLE process) {
  FILETIME created{}, exited{}, kernel{}, user{};
  if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return std::nullopt;
  return Times{ticks(created), ticks(exited)};
}

// A snapshot that cannot be taken yields an empty list, which find_children handles like a list of
// no processes.
std::vector<SnapshotEntry> process_snapshot() {
  std::vector<SnapshotEntry> entries;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return entries;
  PROCESSENTRY32W entry{};
  // Process32FirstW fails unless the structure's size is filled in beforehand.
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    entries.push_back({entry.th32ProcessID, entry.th32ParentProcessID, win32::utf8(entry.szExeFile)});
  }
  CloseHandle(snapshot);
  return entries;
}

// Follows one run by polling: look() turns ends and new children into queued reports, and
// next_reports hands them out. It owns each handle in live_, from adoption until the process's end
// is collected or the run is destroyed. Nothing here is locked, so calls on one run must not
// overlap.
class Win32Run final : public ProcessRun {
 public:
  // Takes over `process`, which the caller must not close. The started report is queued here, so
  // the first next_reports call returns it without looking or waiting.
  Win32Run(HANDLE process, std::uint32_t pid, std::uint64_t created) : walk_(pid, created) {
    live_.push_back({pid, process});
    ProcessReport started;
    started.kind = ProcessReport::Kind::started;
    started.pid = pid;
    started.start_time = created;
    queued_.push_back(started);
  }
  ~Win32Run() override {
    for (const auto& process : live_) CloseHandle(process.handle);
  }
  Win32Run(const Win32Run&) = delete;
  Win32Run& operator=(const Win32Run&) = delete;

  // Looks at least once when the queue is empty, even with a zero or negative timeout. If nothing
  // happens, a timeout of 250 ms is spent in waits of about 100, 100 and 50 ms with a look after
  // each, and the answer is then empty.
  std::vector<ProcessReport> next_reports(std::chrono::milliseconds timeout) override {
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(std::max<long long>(timeout.count(), 0));
    for (;;) {
      if (queued_.empty() && !done_) look();
      // The exchange leaves the queue empty, so a report is delivered once. After the run is done,
      // calls return an empty list at once, without waiting out the timeout.
      if (!queued_.empty() || done_) return std::exchange(queued_, {});
      const ULONGLONG now = GetTickCount64();
      if (now >= deadline) return {};
      // A new child signals no handle, so the wait is cut to the walk interval; otherwise a child
      // would go unseen until some process ended or the timeout ran out.
      wait_for_an_end(static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, walk_interval_ms)));
    }
  }

 private:
  struct Live {
    std::uint32_t pid = 0;
    HANDLE handle = nullptr;
  };

  void wait_for_an_end(DWORD ms) {
    std::vector<HANDLE> handles;
    for (const auto& process : live_) {
      // The system accepts at most MAXIMUM_WAIT_OBJECTS (64) handles per wait. An end among the
      // remaining processes does not wake the wait, but the next collect_ends finds it, at most
      // `ms` later.
      if (handles.size() == MAXIMUM_WAIT_OBJECTS) break;
      handles.push_back(process.handle);
    }
    // With no live process, the walk may still be undecided. A wait on zero handles fails at once
    // and would make next_reports spin, so this sleeps instead.
    if (handles.empty()) {
      Sleep(ms);
      return;
    }
    WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, ms);
  }

  // Ends first, then the walk: a child made just before its parent ended
  // is still in the snapshot, under the parent's id.
  void look() {
    collect_ends();
    const auto found = find_children();
    // The run is over when nothing lives, this walk added nobody and no candidate is left
    // undecided. A default ProcessReport marks that, and it is queued once because done_ keeps
    // next_reports from looking again.
    if (live_.empty() && !found && !walk_.undecided()) {
      done_ = true;
      queued_.push_back(ProcessReport{});
    }
  }

  void collect_ends() {
    for (auto it = live_.begin(); it != live_.end();) {
      // A zero timeout only tests the handle. Asking the wait rather than the exit code avoids
      // mistaking a process that exited with 259 (STILL_ACTIVE) for a running one.
      if (WaitForSingleObject(it->handle, 0) != WAIT_OBJECT_0) {
        ++it;
        continue;
      }
      ProcessReport ended;
      ended.kind = ProcessReport::Kind::ended;
      ended.pid = it->pid;
      DWORD code = 0;
      if (GetExitCodeProcess(it->handle, &code)) ended.exit_code = code;
      const auto times = process_times(it->handle);
      // The walk must learn the end before the handle is closed, since the exit time is read
      // through it. If the times cannot be read, the largest 64-bit value stands in as the latest
      // possible end.
      walk_.ended(it->pid, times ? times->exited : ~std::uint64_t{0});
      CloseHandle(it->handle);
      it = live_.erase(it);
      queued_.push_back(ended);
    }
  }

  // The walk decides which snapshot entries belong to the run and asks created_of for creation
  // times. Handles opened for those questions stay in `opened` until the decision, so Windows
  // cannot give the id to another process in between. Chosen handles then move to live_ and the
  // others are closed.
  bool find_children() {
    std::map<std::uint32_t, HANDLE> opened;
    auto created_of = [&](std::uint32_t pid) -> std::optional<std::uint64_t> {
      HANDLE process = OpenProcess(child_access, FALSE, pid);
      if (process == nullptr) return std::nullopt;
      const auto times = process_times(process);
      if (!times) {
        CloseHandle(process);
        return std::nullopt;
      }
      // The walk may ask about the same id twice; the earlier handle would leak if it were merely
      // overwritten.
      if (auto old = opened.find(pid); old != opened.end()) CloseHandle(old->second);
      opened[pid] = process;
      return times->created;
    };
    const auto children = walk_.take(process_snapshot(), created_of);
    for (const auto& child : children) {
      // Relies on the walk returning only ids for which created_of gave a time; for another id,
      // the map would supply a null handle.
      live_.push_back({child.pid, opened[child.pid]});
      // The handle now belongs to live_, so it must leave the map before the loop below closes
      // what remains.
      opened.erase(child.pid);
      ProcessReport report;
      report.kind = ProcessReport::Kind::child;
      report.pid = child.pid;
      report.parent = child.parent;
      report.start_time = child.created;
      queued_.push_back(report);
    }
    for (const auto& [pid, process] : opened) CloseHandle(process);
    return !children.empty();
  }

  ChildWalk walk_;
  std::vector<Live> live_;
  std::vector<ProcessReport> queued_;
  bool done_ = false;
};

// A process just started, with an open handle that the receiver has to close; start_process passes
// it on to Win32Run.
struct Started {
  HANDLE process = nullptr;
  std::uint32_t pid = 0;
};

bool is_file(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// On success the lookup returns the length without the NUL, 19 for "C:\Windows\System32". On a
// short buffer it returns the size needed, which exceeds MAX_PATH, and on failure 0; both give an
// empty string.
std::wstring folder(UINT (*lookup)(LPWSTR, UINT)) {
  wchar_t buffer[MAX_PATH + 1];
  const UINT n = lookup(buffer, MAX_PATH + 1);
  return n > 0 && n <= MAX_PATH ? std::wstring(buffer, n) : std::wstring();
}

// Wrappers with the default calling convention, which the pointer taken by folder() expects; the
// API's own functions are WINAPI, a different type on 32-bit x86.
UINT system_directory(LPWSTR buffer, UINT size) { return GetSystemDirectoryW(buffer, size); }
UINT windows_directory(LPWSTR buffer, UINT size) { return GetWindowsDirectoryW(buffer, size); }

// A bare program name ("MsiExec.exe") is the system folder's program, then
// the Windows folder's; never one from the working directory or PATH.
std::wstring resolve_program(const std::string& program) {
  const std::string file = bare_program_file(program);
  if (file.empty()) return win32::wide(program);
  const std::wstring path = win32::wide(file);
  std::wstring first;
  for (auto lookup : {system_directory, windows_directory}) {
    const std::wstring dir = folder(lookup);
    if (dir.empty()) continue;
    std::wstring candidate = dir + L"\\" + path;
    // If neither folder holds the file, the first candidate is returned, so the start fails on a
    // full path and the error comes from CreateProcessW itself.
    if (first.empty()) first = candidate;
    if (is_file(candidate)) return candidate;
  }
  return first.empty() ? path : first;
}

StartAttempt<Started> create(const std::wstring& program, const ProcessCommand& named) {
  std::wstring command = win32::wide(windows_command_line(named.argv, named.written));
  command.push_back(L'\0');  // CreateProcessW may write into its buffer
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr, nullptr,
                      &startup, &info)) {
    return static_cast<std::uint32_t>(GetLastError());
  }
  // The run is followed through the process handle alone; closing the thread's handle does not
  // affect the thread.
  CloseHandle(info.hThread);
  return Started{info.hProcess, info.dwProcessId};
}

// The shell asks the user for elevation, in a prompt owned by the store's
// window, so it comes up in front of the store; the process comes back as
// a handle. The shell may hand the verb to COM objects, so the thread runs
// COM for the call (runtime workers never started it).
StartAttempt<Started> run_elevated(const std::wstring& program, const ProcessCommand& named) {
  const std::wstring parameters = win32::wide(windows_parameters(named.argv, named.written));
  const ComScope com;
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.hwnd = reinterpret_cast<HWND>(static_cast<INT_PTR>(prompt_owner.load()));
  // NOCLOSEPROCESS makes the shell return the process handle. NOASYNC makes it finish its work
  // before returning, as this thread runs no message loop and leaves COM right afterwards.
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC;
  info.lpVerb = L"runas";
  info.lpFile = program.c_str();
  info.lpParameters = parameters.empty() ? nullptr : parameters.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&info)) return static_cast<std::uint32_t>(GetLastError());
  // The shell can succeed without starting a process of its own. There is then nothing to follow,
  // so the start counts as failed.
  if (info.hProcess == nullptr) return static_cast<std::uint32_t>(ERROR_INVALID_HANDLE);
  return Started{info.hProcess, static_cast<std::uint32_t>(GetProcessId(info.hProcess))};
}

Error start_error(std::uint32_t code) {
  return make_error(create_process_error_text(code, win32::system_message(code)));
}

}  // namespace

Result<std::unique_ptr<ProcessRun>> start_process(const ProcessCommand& command) {
  if (command.argv.empty() || command.argv.front().empty()) return start_error(ERROR_FILE_NOT_FOUND);
  const std::wstring program = resolve_program(command.argv.front());
  ProcessCommand named = command;
  // The command line's head becomes the resolved path too, so both names agree: "msiexec"
  // typically turns into "C:\Windows\System32\msiexec.exe" in each.
  named.argv.front() = win32::utf8(program);
  auto attempt = start_elevating_when_required<Started>([&] { return create(program, named); },
                                                        [&] { return run_elevated(program, named); });
  if (const auto* error = std::get_if<std::uint32_t>(&attempt)) return start_error(*error);
  const Started started = std::get<Started>(attempt);
  const auto times = process_times(started.process);
  // An unreadable creation time is passed on as 0 rather than failing a start that has already
  // happened.
  return std::unique_ptr<ProcessRun>(
      std::make_unique<Win32Run>(started.process, started.pid, times ? times->created : 0));
}

void set_prompt_owner(std::int64_t native_window) { prompt_owner.store(native_window); }

}  // namespace vemora::platform

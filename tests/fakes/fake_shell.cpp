/*
 * Plays the window shell in memory: windows are kept by label, commands change their recorded
 * state, and each command is logged as a line of text that tests read back through `calls()`.
 * Window commands take the lock and pass through `record()`, which logs the line and refuses
 * unknown labels. Moves made by the user come in through `user_moves`, which runs the listeners
 * registered with `on_moved`.
 */
#include "fakes/fake_shell.h"

#include <algorithm>

namespace vemora::test {

// The three windows have different handles, so a lookup by handle finds exactly one of them.
FakeShell::FakeShell() {
  windows_["main"] = FakeWindow{{100, 50}, {1086, 686}, "", true, false, 0x1001, {}};
  windows_["start"] = FakeWindow{{100, 50}, {1086, 686}, "", true, false, 0x1002, {}};
  windows_["setting"] = FakeWindow{{0, 0}, {600, 400}, "", true, false, 0x1003, {}};
}

void FakeShell::add_window(const std::string& label, FakeWindow window) {
  std::lock_guard lock(mutex_);
  // A window already stored under this label is replaced.
  windows_[label] = std::move(window);
}

void FakeShell::remove_window(const std::string& label) {
  std::lock_guard lock(mutex_);
  windows_.erase(label);
}

// Returns a copy taken under the lock, so later commands do not change what the test holds. An
// unknown label throws `std::out_of_range`.
FakeWindow FakeShell::window(const std::string& label) {
  std::lock_guard lock(mutex_);
  return windows_.at(label);
}

std::vector<std::string> FakeShell::calls() {
  std::lock_guard lock(mutex_);
  return calls_;
}

void FakeShell::clear_calls() {
  std::lock_guard lock(mutex_);
  calls_.clear();
}

std::optional<int> FakeShell::exit_code() {
  std::lock_guard lock(mutex_);
  return exit_code_;
}

// Caller holds the lock.
Status FakeShell::record(const std::string& line, const std::string& label) {
  // Logged before the label is checked, so a command to a missing window still shows in `calls()`
  // although it fails.
  calls_.push_back(line);
  if (!windows_.count(label)) return make_error("window not found: " + label);
  return {};
}

bool FakeShell::has_window(const std::string& label) {
  std::lock_guard lock(mutex_);
  return windows_.count(label) > 0;
}

Status FakeShell::hide(const std::string& label) {
  std::lock_guard lock(mutex_);
  auto status = record("hide " + label, label);
  // Touched only after `record()` succeeded, because `operator[]` would otherwise create a window
  // for an unknown label. The other state changes follow the same order.
  if (status) windows_[label].visible = false;
  return status;
}

Status FakeShell::show(const std::string& label) {
  std::lock_guard lock(mutex_);
  auto status = record("show " + label, label);
  if (status) windows_[label].visible = true;
  return status;
}

Status FakeShell::minimize(const std::string& label) {
  std::lock_guard lock(mutex_);
  auto status = record("minimize " + label, label);
  if (status) windows_[label].minimized = true;
  return status;
}

Status FakeShell::unminimize(const std::string& label) {
  std::lock_guard lock(mutex_);
  auto status = record("unminimize " + label, label);
  if (status) windows_[label].minimized = false;
  return status;
}

Status FakeShell::set_focus(const std::string& label) {
  std::lock_guard lock(mutex_);
  // Focus is not kept as state; a test can see it only in the log.
  return record("focus " + label, label);
}

Status FakeShell::close(const std::string& label) {
  std::lock_guard lock(mutex_);
  auto status = record("close " + label, label);
  // Later commands to this label fail as for a window that never existed.
  if (status) windows_.erase(label);
  return status;
}

Status FakeShell::set_title(const std::string& label, const std::string& title) {
  std::lock_guard lock(mutex_);
  auto status = record("title " + label + " " + title, label);
  if (status) windows_[label].title = title;
  return status;
}

Result<platform::Position> FakeShell::outer_position(const std::string& label) {
  std::lock_guard lock(mutex_);
  // A test can list a label in `unreadable` to make reads of an existing window fail. Position and
  // size reads leave no line in the log.
  if (!windows_.count(label) || std::count(unreadable.begin(), unreadable.end(), label)) {
    return make_error("cannot read position of " + label);
  }
  return windows_[label].position;
}

Result<platform::Size> FakeShell::outer_size(const std::string& label) {
  std::lock_guard lock(mutex_);
  if (!windows_.count(label) || std::count(unreadable.begin(), unreadable.end(), label)) {
    return make_error("cannot read size of " + label);
  }
  return windows_[label].size;
}

Status FakeShell::set_position(const std::string& label, platform::Position p) {
  std::lock_guard lock(mutex_);
  // Moving `main` to x 10, y 20 logs `move main 10,20`. Listeners are not told; only `user_moves`
  // runs them.
  auto status = record("move " + label + " " + std::to_string(p.x) + "," + std::to_string(p.y), label);
  if (status) windows_[label].position = p;
  return status;
}

Status FakeShell::start_dragging(const std::string& label) {
  std::lock_guard lock(mutex_);
  return record("drag " + label, label);
}

Result<platform::NativeHandle> FakeShell::native_handle(const std::string& label) {
  std::lock_guard lock(mutex_);
  if (!windows_.count(label)) return make_error("window not found: " + label);
  // The kind is X11 on whatever platform the tests run.
  return platform::NativeHandle{platform::NativeHandle::Kind::x11, windows_[label].handle};
}

Status FakeShell::reload(const std::string& label) {
  std::lock_guard lock(mutex_);
  return record("reload " + label, label);
}

std::optional<std::string> FakeShell::label_for_handle(std::int64_t handle) {
  std::lock_guard lock(mutex_);
  // Compares each window's handle in turn, and an unknown handle gives no label.
  for (const auto& [label, w] : windows_) {
    if (w.handle == handle) return label;
  }
  return std::nullopt;
}

Status FakeShell::set_region(const std::string& label, const platform::RoundRegion& r) {
  std::lock_guard lock(mutex_);
  // Corners 0,0 and 600,400 with an ellipse of 20 by 20 on `main` log `region main 0,0-600,400
  // 20x20`.
  auto status = record("region " + label + " " + std::to_string(r.left) + "," + std::to_string(r.top) + "-" +
                           std::to_string(r.right) + "," + std::to_string(r.bottom) + " " +
                           std::to_string(r.ellipse_width) + "x" + std::to_string(r.ellipse_height),
                       label);
  if (status) windows_[label].region = r;
  return status;
}

void FakeShell::on_moved(const std::string& label, std::function<void(platform::Position)> listener) {
  std::lock_guard lock(mutex_);
  // The window need not exist yet, since listeners are stored apart from the windows.
  listeners_.emplace(label, std::move(listener));
}

void FakeShell::user_moves(const std::string& label, platform::Position position) {
  // The listeners are copied under the lock and run after it is released. One that calls back into
  // the shell, for example to read a position, would otherwise ask for a lock its own thread
  // already holds.
  std::vector<std::function<void(platform::Position)>> targets;
  {
    std::lock_guard lock(mutex_);
    // Stored before the listeners run, so one that reads the position back gets the new value.
    windows_[label].position = position;
    auto [from, to] = listeners_.equal_range(label);
    for (auto it = from; it != to; ++it) targets.push_back(it->second);
  }
  for (auto& listener : targets) listener(position);
}

Status FakeShell::emit(const std::string& event, const std::string& payload_json) {
  std::lock_guard lock(mutex_);
  // Events name no window, so this skips the label check in `record()` and succeeds.
  calls_.push_back("emit " + event + " " + payload_json);
  return {};
}

void FakeShell::exit(int code) {
  std::lock_guard lock(mutex_);
  calls_.push_back("exit " + std::to_string(code));
  // Only remembers the code, and the test process goes on; a second call overwrites the first.
  exit_code_ = code;
}

Status FakeShell::open(const std::string& target) {
  std::lock_guard lock(mutex_);
  calls_.push_back("open " + target);
  return {};
}

// Shows no dialog: the request is logged and the answer the test placed in `folder_answer` comes
// back at once.
std::optional<std::string> FakeShell::choose_folder(const std::string& owner_label, const std::string& title,
                                                    const std::string& start_dir) {
  std::lock_guard lock(mutex_);
  calls_.push_back("choose_folder " + owner_label + " " + title + " " + start_dir);
  return folder_answer;
}

}  // namespace vemora::test

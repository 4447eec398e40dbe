// A shell that records what the back end asked of it.
//
// Windows are plain records by label; every operation appends a line to
// `calls` ("hide setting", "emit main_show \"\"", ...), so a test states the
// expected sequence as text. Thread-safe, since task bodies call it from the
// runtime's workers.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/shell.h"

namespace vemora::test {

struct FakeWindow {
  platform::Position position;
  platform::Size size;
  std::string title;
  bool visible = true;
  bool minimized = false;
  std::int64_t handle = 0;
  std::optional<platform::RoundRegion> region;
};

class FakeShell : public platform::Shell {
 public:
  FakeShell();  // "main", "start" and "setting" as the program creates them

  void add_window(const std::string& label, FakeWindow window);
  void remove_window(const std::string& label);
  FakeWindow window(const std::string& label);
  std::vector<std::string> calls();
  void clear_calls();
  std::optional<int> exit_code();

  // Answer of the next folder dialog; nothing means cancelled.
  std::optional<std::string> folder_answer;
  // Labels whose reads (position, size) fail.
  std::vector<std::string> unreadable;

  bool has_window(const std::string& label) override;
  Status hide(const std::string& label) override;
  Status show(const std::string& label) override;
  Status minimize(const std::string& label) override;
  Status unminimize(const std::string& label) override;
  Status set_focus(const std::string& label) override;
  Status close(const std::string& label) override;
  Status set_title(const std::string& label, const std::string& title) override;
  Result<platform::Position> outer_position(const std::string& label) override;
  Result<platform::Size> outer_size(const std::string& label) override;
  Status set_position(const std::string& label, platform::Position position) override;
  Status start_dragging(const std::string& label) override;
  Result<platform::NativeHandle> native_handle(const std::string& label) override;
  Status reload(const std::string& label) override;
  std::optional<std::string> label_for_handle(std::int64_t handle) override;
  Status set_region(const std::string& label, const platform::RoundRegion& region) override;
  void on_moved(const std::string& label, std::function<void(platform::Position)> listener) override;
  Status emit(const std::string& event, const std::string& payload_json) override;
  void exit(int code) override;
  Status open(const std::string& target) override;
  std::optional<std::string> choose_folder(const std::string& owner_label, const std::string& title,
                                           const std::string& start_dir) override;

  // Moves "label" as the user would and tells its listeners.
  void user_moves(const std::string& label, platform::Position position);

 private:
  Status record(const std::string& line, const std::string& label);
  std::mutex mutex_;
  std::map<std::string, FakeWindow> windows_;
  std::multimap<std::string, std::function<void(platform::Position)>> listeners_;
  std::vector<std::string> calls_;
  std::optional<int> exit_code_;
};

}  // namespace vemora::test

// The desktop shell as the back end sees it.
//
// Windows are reached by label ("main", "start", "setting"). Every operation
// may be called from any thread: an implementation carries it to the thread
// that owns the windows. Setters and `emit` never wait for that thread;
// reads (`outer_position`, `outer_size`, `native_handle`) and
// `choose_folder` wait for its answer, so they must not be called from the
// owning thread while it is blocked (the setup hook uses only setters).
// Failed operations answer an error text; most callers ignore it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "support/result.h"

namespace vemora::platform {

struct Position {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const Position&) const = default;
};

struct Size {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const Size&) const = default;
};

// A native window handle as the platform hands it out.
struct NativeHandle {
  enum class Kind { win32, x11, other };
  Kind kind = Kind::other;
  std::int64_t value = 0;
};

// A rounded rectangle in window coordinates: the visible part of a window.
struct RoundRegion {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
  std::int32_t ellipse_width = 0;
  std::int32_t ellipse_height = 0;
  bool operator==(const RoundRegion&) const = default;
};

class Shell {
 public:
  virtual ~Shell() = default;

  virtual bool has_window(const std::string& label) = 0;
  virtual Status hide(const std::string& label) = 0;
  virtual Status show(const std::string& label) = 0;
  virtual Status minimize(const std::string& label) = 0;
  virtual Status unminimize(const std::string& label) = 0;
  virtual Status set_focus(const std::string& label) = 0;
  virtual Status close(const std::string& label) = 0;
  virtual Status set_title(const std::string& label, const std::string& title) = 0;
  virtual Result<Position> outer_position(const std::string& label) = 0;
  virtual Result<Size> outer_size(const std::string& label) = 0;
  virtual Status set_position(const std::string& label, Position position) = 0;
  virtual Status start_dragging(const std::string& label) = 0;
  virtual Result<NativeHandle> native_handle(const std::string& label) = 0;
  virtual Status reload(const std::string& label) = 0;

  // The label of the program's own window behind a native handle value;
  // nothing for any other value, so a page cannot reach foreign windows.
  virtual std::optional<std::string> label_for_handle(std::int64_t handle) = 0;
  // Clips the window to the region; the error text names the failed step.
  virtual Status set_region(const std::string& label, const RoundRegion& region) = 0;

  // Calls `listener` on the owning thread with each new outer position.
  virtual void on_moved(const std::string& label, std::function<void(Position)> listener) = 0;

  // Sends an event to the pages of all windows; `payload_json` is JSON text.
  virtual Status emit(const std::string& event, const std::string& payload_json) = 0;
  // Ends the event loop and the process with `code`.
  virtual void exit(int code) = 0;
  // Starts a URL, folder or file with the system's default handler.
  virtual Status open(const std::string& target) = 0;
  // A native folder chooser owned by `owner_label`; blocks the caller (never
  // the owning thread) until it closes. Nothing when cancelled.
  virtual std::optional<std::string> choose_folder(const std::string& owner_label, const std::string& title,
                                                   const std::string& start_dir) = 0;
};

}  // namespace vemora::platform

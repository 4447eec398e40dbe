// The shell interface over GTK 3 windows holding WebKitGTK web views.
//
// One `GtkShell` lives for the whole run. Its window records are created,
// read and destroyed on the main thread only; the public `Shell` operations
// may be called from any thread and carry themselves there (setters and
// emits queued without waiting, reads waiting for the answer). A set of
// live labels under a mutex answers `has_window` without the main loop.
// A record's `page_generation` changes with every new page and when the
// window closes, so late replies to an old page are recognised and dropped.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/app_context.h"
#include "platform/desktop_app.h"
#include "platform/shell.h"

namespace vemora::platform {

// A primary-button press on a window's page: where and when it was made.
struct HeldPress {
  guint32 time = 0;
  gint root_x = 0;
  gint root_y = 0;
};

struct GtkWindowRecord {
  std::string label;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  WebKitUserContentManager* content = nullptr;
  bool granted = false;  // may use the shell's own page-side operations
  bool closable = true;
  std::uint64_t page_generation = 1;
  std::multiset<std::string> listened_events;  // one entry per listener of the current page
  std::vector<std::function<void(Position)>> moved_listeners;
  std::optional<Position> last_position;
  // A move asked for while hidden; applied again once the window is mapped,
  // since the window manager may place a re-shown window on its own.
  std::optional<Position> position_for_map;
  // The primary-button press on the page while it is held: a drag-move the
  // page asks for begins from it, never after its release.
  std::optional<HeldPress> held_press;
  bool traced = false;  // the first bridge message was reported (start-up trace)
  // The page's address while its load waits for the first window's first
  // paint; empty once it has been asked for.
  std::string deferred_page;
};

class GtkShell : public Shell {
 public:
  explicit GtkShell(const AppContext& context);
  ~GtkShell() override;

  // Main thread only.
  void create_windows(WebKitWebContext* web_context, bool link_handling, bool automation);
  GtkWindowRecord* find(const std::string& label);
  void set_invoke_handler(InvokeHandler handler) { invoke_handler_ = std::move(handler); }
  const InvokeHandler& invoke_handler() const { return invoke_handler_; }
  // Runs the loop until `exit`; answers the exit code.
  int run_loop();
  void forget_window(const std::string& label);
  // Loads every page still waiting for the first window's first paint.
  void load_deferred_pages();

  bool has_window(const std::string& label) override;
  Status hide(const std::string& label) override;
  Status show(const std::string& label) override;
  Status minimize(const std::string& label) override;
  Status unminimize(const std::string& label) override;
  Status set_focus(const std::string& label) override;
  Status close(const std::string& label) override;
  Status set_title(const std::string& label, const std::string& title) override;
  Result<Position> outer_position(const std::string& label) override;
  Result<Size> outer_size(const std::string& label) override;
  Status set_position(const std::string& label, Position position) override;
  Status start_dragging(const std::string& label) override;
  Result<NativeHandle> native_handle(const std::string& label) override;
  Status reload(const std::string& label) override;
  std::optional<std::string> label_for_handle(std::int64_t handle) override;
  Status set_region(const std::string& label, const RoundRegion& region) override;
  void on_moved(const std::string& label, std::function<void(Position)> listener) override;
  Status emit(const std::string& event, const std::string& payload_json) override;
  void exit(int code) override;
  Status open(const std::string& target) override;
  std::optional<std::string> choose_folder(const std::string& owner_label, const std::string& title,
                                           const std::string& start_dir) override;

 private:
  // Queues `fn` for the record with `label` (skipped when it is gone by then).
  Status post_window_op(const std::string& label, std::function<void(GtkWindowRecord&)> fn);
  void remember_label(const std::string& label, bool present);

  const AppContext& context_;
  std::map<std::string, std::unique_ptr<GtkWindowRecord>> windows_;
  std::mutex labels_mutex_;
  std::set<std::string> labels_;
  InvokeHandler invoke_handler_;
  GMainLoop* loop_ = nullptr;
  std::atomic<int> exit_code_{0};
  std::atomic<bool> exit_requested_{false};
};

}  // namespace vemora::platform

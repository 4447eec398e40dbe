/*
 * Carries window operations on GTK windows to the main thread and answers each caller with a
 * status or a value. Setters check the label against `labels_` under its mutex, then queue a
 * function that looks the record up again in `windows_`, which has no lock and is touched only on
 * the main thread. Reads block until the main thread has answered, so a caller must hold nothing
 * that thread needs. Positions and sizes cross this interface multiplied by the window's scale
 * factor, while GTK itself is given unscaled units.
 */
#include "platform/gtk.shell.h"

#include <gdk/gdkx.h>
// Xlib names a macro after the back end's own Status type.
#undef Status

#include <algorithm>
#include <utility>

#include "platform/gtk.main_thread.h"
#include "platform/opener.h"
#include "platform/region_rows.h"
#include "platform/webkit.bridge.h"
#include "platform/window_move.h"

namespace vemora::platform {
namespace {

// Held to at least 1 because `set_position` divides by it.
int scale_of(GtkWidget* window) { return std::max(1, gtk_widget_get_scale_factor(window)); }

Error missing(const std::string& label) { return make_error("window not found: " + label); }

// The address is emptied before the load starts, so whichever of `show` and `load_deferred_pages`
// comes second finds nothing to do and does not load the page again.
void load_deferred_page(GtkWindowRecord& record) {
  if (record.deferred_page.empty()) return;
  const std::string page = std::exchange(record.deferred_page, {});
  webkit_web_view_load_uri(record.view, page.c_str());
}

// Builds the shape from strips one unit high, one for each row. The caller owns the result and
// must destroy it.
cairo_region_t* rounded_region(const RoundRegion& r, int scale) {
  cairo_region_t* region = cairo_region_create();
  for (const RegionRow& row : rounded_rows(r, scale)) {
    const cairo_rectangle_int_t line{row.x, row.y, row.width, 1};
    cairo_region_union_rectangle(region, &line);
  }
  return region;
}

// Asks the X server for its present time, which costs a round trip. A window that is not realized
// yet, or is not an X11 one, gets GDK_CURRENT_TIME.
guint32 server_time(GtkWidget* window) {
  GdkWindow* gdk = gtk_widget_get_window(window);
  return gdk != nullptr && GDK_IS_X11_WINDOW(gdk) ? gdk_x11_get_server_time(gdk) : GDK_CURRENT_TIME;
}

// Asks the X server, not the queue of events still to be handled, whose
// release may already be waiting in it.
bool primary_button_down(GtkWidget* window) {
  GdkWindow* gdk = gtk_widget_get_window(window);
  if (gdk == nullptr) return false;
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(window)));
  GdkModifierType state{};
  gdk_window_get_device_position(gdk, pointer, nullptr, nullptr, &state);
  return (state & GDK_BUTTON1_MASK) != 0;
}

}  // namespace

// Only a reference is kept, so the context must outlive the shell.
GtkShell::GtkShell(const AppContext& context) : context_(context) {}

GtkShell::~GtkShell() {
  if (loop_ != nullptr) g_main_loop_unref(loop_);
}

// The pointer is good only until `forget_window` erases the record, so look it up anew in each
// queued function rather than capture it.
GtkWindowRecord* GtkShell::find(const std::string& label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

void GtkShell::remember_label(const std::string& label, bool present) {
  std::lock_guard lock(labels_mutex_);
  if (present) {
    labels_.insert(label);
  } else {
    labels_.erase(label);
  }
}

void GtkShell::load_deferred_pages() {
  for (auto& [label, record] : windows_) load_deferred_page(*record);
}

// The label goes first, so other threads are told the window is missing before its record is
// freed. The erase must stay last: a caller may pass the record's own `label`, which dies with it.
void GtkShell::forget_window(const std::string& label) {
  remember_label(label, false);
  windows_.erase(label);
}

// An exit asked for before the loop exists has nothing to quit, so the flag is tested here: after
// `exit(3)` during setup this returns 3 without running the loop.
int GtkShell::run_loop() {
  loop_ = g_main_loop_new(nullptr, FALSE);
  if (!exit_requested_) g_main_loop_run(loop_);
  return exit_code_;
}

// Success means the operation was accepted, not that it took effect: a window that closes before
// the function runs is skipped silently. Called on the main thread, the function runs before this
// returns, ahead of operations still queued by other threads.
Status GtkShell::post_window_op(const std::string& label, std::function<void(GtkWindowRecord&)> fn) {
  if (!has_window(label)) return missing(label);
  post_to_main([this, label, fn = std::move(fn)] {
    if (GtkWindowRecord* record = find(label)) fn(*record);
  });
  return {};
}

bool GtkShell::has_window(const std::string& label) {
  std::lock_guard lock(labels_mutex_);
  return labels_.count(label) > 0;
}

Status GtkShell::hide(const std::string& label) {
  return post_window_op(label, [](GtkWindowRecord& r) { gtk_widget_hide(r.window); });
}

Status GtkShell::show(const std::string& label) {
  return post_window_op(label, [](GtkWindowRecord& r) {
    load_deferred_page(r);  // shown before the first window painted
    gtk_widget_show(r.window);
  });
}

Status GtkShell::minimize(const std::string& label) {
  return post_window_op(label, [](GtkWindowRecord& r) { gtk_window_iconify(GTK_WINDOW(r.window)); });
}

Status GtkShell::unminimize(const std::string& label) {
  return post_window_op(label, [](GtkWindowRecord& r) { gtk_window_deiconify(GTK_WINDOW(r.window)); });
}

Status GtkShell::set_focus(const std::string& label) {
  // A fresh server timestamp, so the window manager does not take the
  // request for a focus theft. Focus never shows a hidden window.
  return post_window_op(label, [](GtkWindowRecord& r) {
    if (!gtk_widget_get_visible(r.window)) return;
    gtk_window_present_with_time(GTK_WINDOW(r.window), server_time(r.window));
  });
}

// Destroying the widget emits no delete-event, so `closable` is not consulted on this path.
Status GtkShell::close(const std::string& label) {
  return post_window_op(label, [](GtkWindowRecord& r) { gtk_widget_destroy(r.window); });
}

Status GtkShell::set_title(const std::string& label, const std::string& title) {
  return post_window_op(label,
                        [title](GtkWindowRecord& r) { gtk_window_set_title(GTK_WINDOW(r.window), title.c_str()); });
}

Result<Position> GtkShell::outer_position(const std::string& label) {
  if (!has_window(label)) return missing(label);
  return call_on_main([this, label]() -> Result<Position> {
    GtkWindowRecord* r = find(label);
    // The window may have closed between the check on the calling thread and this lookup.
    if (r == nullptr) return missing(label);
    gint x = 0;
    gint y = 0;
    gtk_window_get_position(GTK_WINDOW(r->window), &x, &y);
    const int scale = scale_of(r->window);
    return Position{x * scale, y * scale};
  });
}

Result<Size> GtkShell::outer_size(const std::string& label) {
  if (!has_window(label)) return missing(label);
  return call_on_main([this, label]() -> Result<Size> {
    GtkWindowRecord* r = find(label);
    if (r == nullptr) return missing(label);
    gint width = 0;
    gint height = 0;
    gtk_window_get_size(GTK_WINDOW(r->window), &width, &height);
    const int scale = scale_of(r->window);
    return Size{static_cast<std::uint32_t>(width * scale), static_cast<std::uint32_t>(height * scale)};
  });
}

// Integer division drops the remainder: at scale 2, x = 301 moves the window to 150, which
// `outer_position` reads back as 300.
Status GtkShell::set_position(const std::string& label, Position p) {
  return post_window_op(label, [p](GtkWindowRecord& r) {
    const int scale = scale_of(r.window);
    gtk_window_move(GTK_WINDOW(r.window), p.x / scale, p.y / scale);
    // Stored already divided by the scale, in the units gtk_window_move takes.
    if (!gtk_widget_get_mapped(r.window)) r.position_for_map = Position{p.x / scale, p.y / scale};
  });
}

// A move begins only from a press still held (window_move.h).
Status GtkShell::start_dragging(const std::string& label) {
  return post_window_op(label, [](GtkWindowRecord& r) {
    // Tested when the queued function runs, since the button may have been released after the page
    // asked. The dereference below relies on a refusal when no press is recorded.
    if (!window_move_may_begin(r.held_press.has_value(), primary_button_down(r.window))) return;
    const HeldPress press = *r.held_press;
    r.held_press.reset();  // the window manager takes the release
    gtk_window_begin_move_drag(GTK_WINDOW(r.window), 1, press.root_x, press.root_y, press.time);
  });
}

// An XID exists only once the window is realized, so an existing label can still answer with an
// error.
Result<NativeHandle> GtkShell::native_handle(const std::string& label) {
  if (!has_window(label)) return missing(label);
  return call_on_main([this, label]() -> Result<NativeHandle> {
    GtkWindowRecord* r = find(label);
    if (r == nullptr) return missing(label);
    GdkWindow* gdk = gtk_widget_get_window(r->window);
    if (gdk == nullptr || !GDK_IS_X11_WINDOW(gdk)) return make_error("no X11 window for " + label);
    return NativeHandle{NativeHandle::Kind::x11, static_cast<std::int64_t>(GDK_WINDOW_XID(gdk))};
  });
}

Status GtkShell::reload(const std::string& label) {
  return post_window_op(label, [](GtkWindowRecord& r) { webkit_web_view_reload(r.view); });
}

std::optional<std::string> GtkShell::label_for_handle(std::int64_t handle) {
  return call_on_main([this, handle]() -> std::optional<std::string> {
    for (const auto& [label, record] : windows_) {
      GdkWindow* gdk = gtk_widget_get_window(record->window);
      if (gdk != nullptr && GDK_IS_X11_WINDOW(gdk) && static_cast<std::int64_t>(GDK_WINDOW_XID(gdk)) == handle) {
        return label;
      }
    }
    return std::nullopt;
  });
}

// Waits for the main thread, unlike the other setters, so that the caller learns when the window
// is not realized and no shape was set.
Status GtkShell::set_region(const std::string& label, const RoundRegion& region) {
  if (!has_window(label)) return missing(label);
  return call_on_main([this, label, region]() -> Status {
    GtkWindowRecord* r = find(label);
    if (r == nullptr) return missing(label);
    GdkWindow* gdk = gtk_widget_get_window(r->window);
    if (gdk == nullptr) return make_error("window not realized: " + label);
    cairo_region_t* shape = rounded_region(region, scale_of(r->window));
    gdk_window_shape_combine_region(gdk, shape, 0, 0);
    cairo_region_destroy(shape);
    return {};
  });
}

// A listener for an unknown label is dropped without notice. The lambda is mutable so that the
// listener can be moved out of it, not copied.
void GtkShell::on_moved(const std::string& label, std::function<void(Position)> listener) {
  post_to_main([this, label, listener = std::move(listener)]() mutable {
    if (GtkWindowRecord* record = find(label)) record->moved_listeners.push_back(std::move(listener));
  });
}

Status GtkShell::emit(const std::string& event, const std::string& payload_json) {
  post_to_main([this, event, payload_json] {
    // `deliver_event` must not add or forget windows, as the map is being walked.
    for (auto& [label, record] : windows_) deliver_event(*record, event, payload_json);
  });
  return {};
}

// The code is stored before the flag, so a `run_loop` that sees the flag also returns the right
// code.
void GtkShell::exit(int code) {
  exit_code_ = code;
  exit_requested_ = true;
  post_to_main([this] {
    if (loop_ != nullptr) g_main_loop_quit(loop_);
  });
}

// Runs on the calling thread, with no hop to the main one.
Status GtkShell::open(const std::string& target) { return open_with_default_handler(target); }

}  // namespace vemora::platform

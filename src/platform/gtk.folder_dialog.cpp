// The native folder chooser behind `Shell::choose_folder`.
#include <algorithm>
#include <future>
#include <utility>

#include "platform/gtk.main_thread.h"
#include "platform/gtk.shell.h"

namespace vemora::platform {
namespace {

using Answer = std::promise<std::optional<std::string>>;

// Large enough to browse, small enough to leave the store around it: the
// chooser's own default (about 1100 x 820 px) covered all of the 1086 x 686
// store window.
constexpr gint kDialogWidth = 760;
constexpr gint kDialogHeight = 520;
// Kept free between the dialog and the edges of the screen's work area.
constexpr gint kScreenMargin = 40;

// The dialog's size on the screen of `parent`, within its work area.
std::pair<gint, gint> dialog_size(GtkWidget* parent) {
  gint width = kDialogWidth;
  gint height = kDialogHeight;
  GdkWindow* gdk = parent != nullptr ? gtk_widget_get_window(parent) : nullptr;
  GdkMonitor* monitor = gdk != nullptr ? gdk_display_get_monitor_at_window(gdk_window_get_display(gdk), gdk) : nullptr;
  if (monitor != nullptr) {
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    width = std::max(1, std::min(width, area.width - 2 * kScreenMargin));
    height = std::max(1, std::min(height, area.height - 2 * kScreenMargin));
  }
  return {width, height};
}

void on_response(GtkDialog* dialog, gint response, gpointer data) {
  auto* answer = static_cast<Answer*>(data);
  std::optional<std::string> folder;
  if (response == GTK_RESPONSE_ACCEPT) {
    if (char* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      folder = path;
      g_free(path);
    }
  }
  answer->set_value(std::move(folder));
  delete answer;
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

}  // namespace

// Opened on the main thread without a nested loop, so the other commands and
// the pages keep running while the calling task waits for the answer.
std::optional<std::string> GtkShell::choose_folder(const std::string& owner_label, const std::string& title,
                                                   const std::string& start_dir) {
  if (on_main_thread()) return std::nullopt;  // waiting here would stop the loop that answers
  auto* answer = new Answer();
  auto done = answer->get_future();
  post_to_main([this, owner_label, title, start_dir, answer] {
    GtkWindowRecord* owner = find(owner_label);
    GtkWidget* parent = owner != nullptr ? owner->window : nullptr;
    GtkWidget* dialog = gtk_file_chooser_dialog_new(title.c_str(), parent ? GTK_WINDOW(parent) : nullptr,
                                                    GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "取消", GTK_RESPONSE_CANCEL,
                                                    "选择", GTK_RESPONSE_ACCEPT, nullptr);
    if (!start_dir.empty()) gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), start_dir.c_str());
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER_ON_PARENT);
    // A bound, not only a default: the chooser sizes itself again from its
    // contents and from the size it remembers when it is shown and when its
    // location field opens.
    const auto [width, height] = dialog_size(parent);
    GdkGeometry bound{};
    bound.max_width = width;
    bound.max_height = height;
    gtk_window_set_geometry_hints(GTK_WINDOW(dialog), nullptr, &bound, GDK_HINT_MAX_SIZE);
    gtk_window_set_default_size(GTK_WINDOW(dialog), width, height);
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), answer);
    gtk_widget_show(dialog);
  });
  return done.get();
}

}  // namespace vemora::platform

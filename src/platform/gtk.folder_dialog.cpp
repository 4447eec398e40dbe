// The native folder chooser behind `Shell::choose_folder`.
#include <future>

#include "platform/gtk.main_thread.h"
#include "platform/gtk.shell.h"

namespace vemora::platform {
namespace {

using Answer = std::promise<std::optional<std::string>>;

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
    GtkWidget* dialog = gtk_file_chooser_dialog_new(
        title.c_str(), owner ? GTK_WINDOW(owner->window) : nullptr, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Cancel",
        GTK_RESPONSE_CANCEL, "_Select", GTK_RESPONSE_ACCEPT, nullptr);
    if (!start_dir.empty()) gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), start_dir.c_str());
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), answer);
    gtk_widget_show(dialog);
  });
  return done.get();
}

}  // namespace vemora::platform

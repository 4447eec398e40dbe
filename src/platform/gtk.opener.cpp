// The opener on the Linux desktop: GIO's default application for the URI,
// as the desktop's MIME associations name it. A native path is turned into
// a file URI first; web, mail and phone addresses go as they are. A program
// file that the desktop names no application for (an installed ".exe"
// stand-in) is started directly, in its own folder, as a desktop starts a
// program; GLib's spawn leaves no child for us to reap.
#include <gio/gio.h>

#include "platform/opener.h"

namespace vemora::platform {
namespace {

bool is_uri(const std::string& target) {
  return target.find("://") != std::string::npos || target.rfind("mailto:", 0) == 0 || target.rfind("tel:", 0) == 0;
}

// Takes the GError's message (or `fallback` without one) and frees it.
std::string take_message(GError*& error, const std::string& fallback) {
  std::string text = error != nullptr ? error->message : fallback;
  g_clear_error(&error);
  return text;
}

bool is_executable_file(const std::string& path) {
  return g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR) && g_file_test(path.c_str(), G_FILE_TEST_IS_EXECUTABLE);
}

bool desktop_has_handler(const std::string& path) {
  char* type = g_content_type_guess(path.c_str(), nullptr, 0, nullptr);
  GAppInfo* handler = g_app_info_get_default_for_type(type, FALSE);
  g_free(type);
  if (handler == nullptr) return false;
  g_object_unref(handler);
  return true;
}

Status start_program(const std::string& path) {
  char* folder = g_path_get_dirname(path.c_str());
  char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
  GError* error = nullptr;
  const gboolean started = g_spawn_async(folder, argv, nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, &error);
  g_free(folder);
  if (!started) return make_error(take_message(error, "cannot start " + path));
  return {};
}

}  // namespace

Status open_with_default_handler(const std::string& target) {
  std::string uri = target;
  GError* error = nullptr;
  if (!is_uri(target)) {
    if (is_executable_file(target) && !desktop_has_handler(target)) return start_program(target);
    char* file_uri = g_filename_to_uri(target.c_str(), nullptr, &error);
    if (file_uri == nullptr) return make_error(take_message(error, "not a file path"));
    uri = file_uri;
    g_free(file_uri);
  }
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
    return make_error(take_message(error, "cannot open " + target));
  }
  return {};
}

}  // namespace vemora::platform

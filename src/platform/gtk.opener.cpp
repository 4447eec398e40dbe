// The opener on the Linux desktop: GIO's default application for the URI,
// as the desktop's MIME associations name it. A native path is turned into
// a file URI first; web, mail and phone addresses go as they are.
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

}  // namespace

Status open_with_default_handler(const std::string& target) {
  std::string uri = target;
  GError* error = nullptr;
  if (!is_uri(target)) {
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

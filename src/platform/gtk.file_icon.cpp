// File icons from GdkPixbuf (image files) and the GTK icon theme (every
// other file, by its content type).
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <future>
#include <memory>
#include <system_error>

#include "platform/file_icon.h"
#include "platform/gtk.main_thread.h"
#include "platform/icon_choice.h"

namespace vemora::platform {
namespace {

constexpr std::uintmax_t max_image_file_bytes = 1024 * 1024;
constexpr int largest_icon = 256;
// How long a worker waits for the main thread to look an icon up.
constexpr auto main_thread_wait = std::chrono::seconds(5);

struct PixbufDeleter {
  void operator()(GdkPixbuf* p) const { g_object_unref(p); }
};
using Pixbuf = std::unique_ptr<GdkPixbuf, PixbufDeleter>;

// Any pixbuf as straight 8-bit RGBA rows.
std::optional<IconImage> to_rgba(GdkPixbuf* source) {
  if (source == nullptr) return std::nullopt;
  Pixbuf with_alpha(gdk_pixbuf_add_alpha(source, FALSE, 0, 0, 0));
  if (!with_alpha || gdk_pixbuf_get_bits_per_sample(with_alpha.get()) != 8) return std::nullopt;
  const int width = gdk_pixbuf_get_width(with_alpha.get());
  const int height = gdk_pixbuf_get_height(with_alpha.get());
  const int stride = gdk_pixbuf_get_rowstride(with_alpha.get());
  const guchar* pixels = gdk_pixbuf_read_pixels(with_alpha.get());
  if (width <= 0 || height <= 0 || pixels == nullptr) return std::nullopt;
  IconImage image;
  image.width = static_cast<std::uint32_t>(width);
  image.height = static_cast<std::uint32_t>(height);
  image.rgba.resize(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    std::copy_n(pixels + static_cast<std::size_t>(y) * stride, static_cast<std::size_t>(width) * 4,
                image.rgba.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(y) * width * 4));
  }
  return image;
}

std::string content_type_of(const std::filesystem::path& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  GFileInfo* info =
      g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE, G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
  std::string type;
  if (info != nullptr) {
    const char* found = g_file_info_get_content_type(info);
    if (found != nullptr) type = found;
    g_object_unref(info);
  }
  g_object_unref(file);
  return type;
}

bool is_image_type(const std::string& content_type) {
  char* mime = g_content_type_get_mime_type(content_type.c_str());
  bool image = mime != nullptr && g_str_has_prefix(mime, "image/");
  g_free(mime);
  return image;
}

// The image itself, scaled down to fit 256 x 256 when larger.
std::optional<IconImage> image_file_icon(const std::filesystem::path& path) {
  int width = 0, height = 0;
  if (gdk_pixbuf_get_file_info(path.c_str(), &width, &height) == nullptr) return std::nullopt;
  GError* failure = nullptr;
  GdkPixbuf* loaded = (width > largest_icon || height > largest_icon)
                          ? gdk_pixbuf_new_from_file_at_scale(path.c_str(), largest_icon, largest_icon, TRUE, &failure)
                          : gdk_pixbuf_new_from_file(path.c_str(), &failure);
  g_clear_error(&failure);
  if (loaded == nullptr) return std::nullopt;
  Pixbuf owner(loaded);
  return to_rgba(loaded);
}

// The screen's theme; without a display (a headless run) a theme of our
// own with the desktop's usual fallback, so files still get icons.
GtkIconTheme* icon_theme() {
  if (gdk_screen_get_default() != nullptr) return gtk_icon_theme_get_default();
  static GtkIconTheme* own = [] {
    GtkIconTheme* theme = gtk_icon_theme_new();
    gtk_icon_theme_set_custom_theme(theme, "Adwaita");
    return theme;
  }();
  return own;
}

// The theme's picture of `icon` at one size, or nothing.
std::optional<IconImage> theme_icon_at_size(GtkIconTheme* theme, GIcon* icon, int size) {
  GtkIconInfo* info = gtk_icon_theme_lookup_by_gicon(theme, icon, size, GTK_ICON_LOOKUP_FORCE_SIZE);
  if (info == nullptr) return std::nullopt;
  GdkPixbuf* loaded = gtk_icon_info_load_icon(info, nullptr);
  g_object_unref(info);
  if (loaded == nullptr) return std::nullopt;
  Pixbuf owner(loaded);
  return to_rgba(loaded);
}

// On the main thread: the theme's icon for the content type, chosen among
// its sizes as icon_choice.h chooses.
std::optional<IconImage> theme_icon_on_main(const std::string& content_type) {
  GtkIconTheme* theme = icon_theme();
  if (theme == nullptr) return std::nullopt;
  GIcon* icon = g_content_type_get_icon(content_type.empty() ? "application/octet-stream" : content_type.c_str());
  if (icon == nullptr) return std::nullopt;
  auto chosen = choose_icon<int>({256, 48, 32, 16}, [&](int size) { return theme_icon_at_size(theme, icon, size); });
  g_object_unref(icon);
  return chosen;
}

// When a lookup last found the main thread busy (steady-clock ticks): a
// whole list of workers must not wait out the limit one after another.
std::atomic<std::int64_t> busy_since{std::numeric_limits<std::int64_t>::min()};

std::int64_t now_ticks() { return std::chrono::steady_clock::now().time_since_epoch().count(); }

std::optional<IconImage> theme_icon(const std::string& content_type) {
  if (on_main_thread()) return theme_icon_on_main(content_type);
  const auto wait_ticks = std::chrono::duration_cast<std::chrono::steady_clock::duration>(main_thread_wait).count();
  const std::int64_t last_busy = busy_since.load();
  if (last_busy != std::numeric_limits<std::int64_t>::min() && now_ticks() - last_busy < wait_ticks) {
    return std::nullopt;
  }
  auto answer = std::make_shared<std::promise<std::optional<IconImage>>>();
  auto ready = answer->get_future();
  post_to_main([answer, content_type] { answer->set_value(theme_icon_on_main(content_type)); });
  if (ready.wait_for(main_thread_wait) != std::future_status::ready) {
    busy_since.store(now_ticks());
    return std::nullopt;
  }
  return ready.get();
}

}  // namespace

std::optional<IconImage> extract_file_icon(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  const std::string content_type = content_type_of(path);
  if (is_image_type(content_type)) {
    // An image too large to read gets no icon rather than a generic one.
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size > max_image_file_bytes) return std::nullopt;
    if (auto image = image_file_icon(path)) return image;
  }
  return theme_icon(content_type);
}

}  // namespace vemora::platform

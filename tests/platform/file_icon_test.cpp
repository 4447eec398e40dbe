// The Linux file-icon service: image files are their own icons, any other
// file gets the icon theme's icon for its type, looked up on the main
// thread even when a worker asks.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "platform/file_icon.h"
#include "platform/gtk.main_thread.h"

namespace vemora::platform {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh temporary folder and has its own thread marked as the main one before it
// asks for an icon. The theme lookup is tied to that thread, so the worker test depends on the
// mark as well.
class FileIcon : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "vemora-icon-XXXXXX").string();
    // mkdtemp writes the unique letters over the X's in place, so the pattern has to be a writable
    // string. dir is set after the call has succeeded.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    mark_main_thread();
  }
  void TearDown() override { fs::remove_all(dir); }

  // A width x height PNG whose pixel (x, y) is (x, y, 7, 255).
  fs::path save_png(const std::string& name, int width, int height) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
    guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        // Rows lie stride bytes apart, which can be more than width * 4 because of padding. Pixel
        // (2, 1) therefore starts at stride + 8.
        guchar* p = pixels + y * stride + x * 4;
        p[0] = static_cast<guchar>(x);
        p[1] = static_cast<guchar>(y);
        p[2] = 7;
        p[3] = 255;
      }
    }
    fs::path path = dir / name;
    EXPECT_TRUE(gdk_pixbuf_save(pixbuf, path.c_str(), "png", nullptr, nullptr));
    g_object_unref(pixbuf);
    return path;
  }

  fs::path dir;
};

TEST_F(FileIcon, AnImageFileIsItsOwnIcon) {
  auto icon = extract_file_icon(save_png("logo.png", 3, 2));
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->width, 3u);
  EXPECT_EQ(icon->height, 2u);
  // Top row first, with no padding between rows: 3 x 2 pixels of 4 bytes make 24 bytes.
  EXPECT_EQ(icon->rgba, (std::vector<std::uint8_t>{0, 0, 7, 255, 1, 0, 7, 255, 2, 0, 7, 255,  //
                                                   0, 1, 7, 255, 1, 1, 7, 255, 2, 1, 7, 255}));
}

TEST_F(FileIcon, LargeImagesAreScaledToFitTheLargestIcon) {
  // The longer side sets the scale: 512 to 256 is one half, so 300 becomes 150.
  auto icon = extract_file_icon(save_png("wide.png", 512, 300));
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->width, 256u);
  EXPECT_EQ(icon->height, 150u);
  EXPECT_EQ(icon->rgba.size(), 256u * 150u * 4u);
}

TEST_F(FileIcon, ImagesOverOneMebibyteHaveNoIcon) {
  fs::path big = save_png("big.png", 4, 4);
  // The zeros come after the PNG data, so the picture is still 4 x 4 and it is the file's size
  // that rules it out.
  std::ofstream(big, std::ios::app | std::ios::binary) << std::string(1024 * 1024, '\0');
  EXPECT_FALSE(extract_file_icon(big));
}

TEST_F(FileIcon, MissingFilesAndFoldersHaveNoIcon) {
  EXPECT_FALSE(extract_file_icon(dir / "missing.exe"));
  EXPECT_FALSE(extract_file_icon(dir));
}

TEST_F(FileIcon, OtherFilesGetTheThemeIconForTheirType) {
  fs::path script = dir / "app.exe";
  std::ofstream(script) << "#!/bin/sh\nexit 0\n";
  auto icon = extract_file_icon(script);
  // The result depends on the themes installed on the machine, so a missing icon skips the test
  // rather than failing it.
  if (!icon) GTEST_SKIP() << "no icon theme installed";
  EXPECT_GT(icon->width, 0u);
  EXPECT_EQ(icon->rgba.size(), std::size_t{icon->width} * icon->height * 4);
  EXPECT_TRUE(icon_reaches_out(*icon));
}

TEST_F(FileIcon, AWorkerWaitsForTheMainThreadToLookTheThemeUp) {
  fs::path script = dir / "setup.exe";
  std::ofstream(script) << "#!/bin/sh\n";
  // Asked on the main thread first, so the worker's answer can be compared with or without a theme
  // installed.
  const bool theme_here = extract_file_icon(script).has_value();
  std::atomic<bool> done{false};
  std::optional<IconImage> from_worker;
  // The main thread has to keep running the GLib context while the worker waits. Joining at once
  // would leave nobody to serve the lookup. from_worker is read after the join, so it needs no
  // lock.
  std::thread worker([&] {
    from_worker = extract_file_icon(script);
    done = true;
  });
  while (!done) g_main_context_iteration(nullptr, FALSE);
  worker.join();
  EXPECT_EQ(from_worker.has_value(), theme_here);
}

TEST(IconReach, APixelPastTheThresholdCounts) {
  // Width 16: the threshold is ceil(16 * 0.618) = 10.
  IconImage corner{16, 16, std::vector<std::uint8_t>(16 * 16 * 4, 0)};
  // Pixel (9, 9) has both coordinates below 10, so even full opacity does not count. Its alpha
  // byte is at (9 * 16 + 9) * 4 + 3 = 615.
  corner.rgba[(9 * 16 + 9) * 4 + 3] = 255;
  EXPECT_FALSE(icon_reaches_out(corner));
  // One coordinate at 10 is enough, here the column, and so is an alpha of 1.
  corner.rgba[(0 * 16 + 10) * 4 + 3] = 1;
  EXPECT_TRUE(icon_reaches_out(corner));
  IconImage row{16, 16, std::vector<std::uint8_t>(16 * 16 * 4, 0)};
  // The same for the row alone, with the column at 0.
  row.rgba[(10 * 16 + 0) * 4 + 3] = 1;
  EXPECT_TRUE(icon_reaches_out(row));
  EXPECT_FALSE(icon_reaches_out(IconImage{}));
}

}  // namespace
}  // namespace vemora::platform

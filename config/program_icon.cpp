/*
 * Decodes the embedded PNG with libpng's simplified API, header first and then pixels, and fills
 * in the size only once both steps have succeeded.
 */
#include "config/program_icon.h"

#include <png.h>

#include <cstddef>

namespace vemora {

extern const unsigned char kProgramIconPng[];
extern const std::size_t kProgramIconPng_size;

platform::IconImage load_program_icon() {
  platform::IconImage icon;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, kProgramIconPng, kProgramIconPng_size)) return icon;
  // The format must be set before PNG_IMAGE_SIZE, which derives the buffer size from it: at four
  // bytes a pixel, 256 x 256 needs 262144.
  image.format = PNG_FORMAT_RGBA;
  icon.rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, icon.rgba.data(), 0, nullptr)) {
    png_image_free(&image);
    icon.rgba.clear();
    return icon;
  }
  icon.width = image.width;
  icon.height = image.height;
  return icon;
}

}  // namespace vemora

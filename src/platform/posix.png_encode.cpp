/*
 * Encodes an RGBA image as PNG in memory with libpng. One Encoder serves as both the io and the
 * error pointer: write_bytes appends output to it, and on_error leaves its message there before
 * jumping back into encode_png, which frees the libpng structs and returns the error.
 */
#include "platform/png_encode.h"

#include <png.h>

#include <algorithm>
#include <cstring>

namespace vemora {
namespace {

// libpng reports errors through longjmp; the message is kept for the caller.
struct Encoder {
  std::vector<std::uint8_t> out;
  std::string error;
};

void write_bytes(png_structp png, png_bytep data, png_size_t length) {
  auto* encoder = static_cast<Encoder*>(png_get_io_ptr(png));
  encoder->out.insert(encoder->out.end(), data, data + length);
}

// With a null flush callback libpng would fall back to stdio and treat the io pointer as a FILE.
void flush_nothing(png_structp) {}

void on_error(png_structp png, png_const_charp message) {
  auto* encoder = static_cast<Encoder*>(png_get_error_ptr(png));
  encoder->error = message != nullptr ? message : "PNG encoding failed";
  // libpng does not allow an error handler to return.
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

}  // namespace

Result<std::vector<std::uint8_t>> encode_png(const platform::IconImage& image) {
  const std::size_t row_bytes = static_cast<std::size_t>(image.width) * 4;
  // Rows are read by pointer without further checks, so the size must match exactly: 2x3 needs 24
  // bytes.
  if (image.width == 0 || image.height == 0 || image.rgba.size() != row_bytes * image.height) {
    return make_error("invalid image size " + std::to_string(image.width) + "x" + std::to_string(image.height));
  }
  Encoder encoder;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &encoder, on_error, on_warning);
  if (png == nullptr) return make_error("PNG encoder could not be created");
  png_infop info = png_create_info_struct(png);
  // A null info and a later libpng error share this cleanup; the jump makes setjmp return 1.
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return make_error(encoder.error.empty() ? "PNG encoder could not be created" : encoder.error);
  }
  png_set_write_fn(png, &encoder, write_bytes, flush_nothing);
  png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (std::uint32_t y = 0; y < image.height; ++y) {
    png_write_row(png, const_cast<png_bytep>(image.rgba.data() + y * row_bytes));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::move(encoder.out);
}

}  // namespace vemora

/*
 * Checks how a content type is chosen from a file's first bytes and its path. The first test gives
 * both: a known signature or HTML tag wins, then the extension decides, and
 * `application/octet-stream` is left when neither does. The second test asks for the extension
 * alone.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/content_type.h"

namespace vemora {
namespace {

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// HTML tags match in either case and after leading white space, but need a byte after the name:
// `<html` alone falls back to `.css`. A dot in a directory name is no extension, so `/dir.js/file`
// gets the default type.
TEST(ContentType, LeadingBytesDecideBeforeThePath) {
  struct Case {
    // Holds a string with its own length because the PNG and WebP cases contain NUL bytes. They
    // pass their lengths, 10 and 16; a bare literal would be cut at the first NUL.
    std::string bytes;
    const char* path;
    const char* type;
  } cases[] = {
      {.bytes = std::string("\x89PNG\r\n\x1a\n\0\0", 10), .path = "/assets/a.js", .type = "image/png"},
      {.bytes = "\xff\xd8\xff\xe0", .path = "/x", .type = "image/jpeg"},
      {.bytes = "GIF89a..", .path = "/x.css", .type = "image/gif"},
      {.bytes = std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), .path = "/x", .type = "image/webp"},
      {.bytes = "wOF2rest", .path = "/x.css", .type = "font/woff2"},
      {.bytes = "<!DOCTYPE html>\n<html>", .path = "/assets/missing.js", .type = "text/html"},
      {.bytes = "<!doctype HTML>", .path = "/setting", .type = "text/html"},
      {.bytes = " \r\n\t<html lang=\"zh-CN\">", .path = "/x.json", .type = "text/html"},
      {.bytes = "<p>hi</p>", .path = "/x.txt", .type = "text/html"},
      {.bytes = "<!-- note -->", .path = "/x.js", .type = "text/html"},
      {.bytes = "<htmlx>", .path = "/x.js", .type = "text/javascript"},  // not a tag of the list
      {.bytes = "<html", .path = "/x.css", .type = "text/css"},          // no byte after the tag
      {.bytes = "console.log(1)", .path = "/x.js", .type = "text/javascript"},
      {.bytes = "{\"a\":1}", .path = "/start/lottie.json", .type = "application/json"},
      {.bytes = "body{}", .path = "/x.css", .type = "text/css"},
      {.bytes = "<svg xmlns=\"\"/>", .path = "/logo.svg", .type = "image/svg+xml"},
      {.bytes = "", .path = "/x.html", .type = "text/html"},
      {.bytes = "plain", .path = "/x.txt", .type = "text/plain"},
      {.bytes = "plain", .path = "/noext", .type = "application/octet-stream"},
      {.bytes = "plain", .path = "/dir.js/file", .type = "application/octet-stream"},
      {.bytes = "plain", .path = "/x.unknown", .type = "application/octet-stream"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(content_type_for(bytes_of(c.bytes), c.path), c.type) << c.path << " " << c.bytes;
  }
}

// Only the part after the last dot counts: `lottie.min.js` is JavaScript.
TEST(ContentType, ExtensionsOfThePages) {
  struct Case {
    const char* path;
    const char* type;
  } cases[] = {
      {"/index.html", "text/html"},
      {"/assets/index-Ddrr5uI9.js", "text/javascript"},
      {"/assets/index-CnOgIZBn.css", "text/css"},
      {"/start/lottie.json", "application/json"},
      {"/start/lottie.min.js", "text/javascript"},
      {"/assets/download-empty-Bseh5dhP.png", "image/png"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(content_type_for_extension(c.path), c.type) << c.path;
  }
}

}  // namespace
}  // namespace vemora

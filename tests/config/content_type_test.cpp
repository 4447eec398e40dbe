#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/content_type.h"

namespace vemora {
namespace {

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

TEST(ContentType, LeadingBytesDecideBeforeThePath) {
  struct Case {
    std::string bytes;
    const char* path;
    const char* type;
  } cases[] = {
      {std::string("\x89PNG\r\n\x1a\n\0\0", 10), "/assets/a.js", "image/png"},
      {"\xff\xd8\xff\xe0", "/x", "image/jpeg"},
      {"GIF89a..", "/x.css", "image/gif"},
      {std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), "/x", "image/webp"},
      {"wOF2rest", "/x.css", "font/woff2"},
      {"<!DOCTYPE html>\n<html>", "/assets/missing.js", "text/html"},
      {"<!doctype HTML>", "/setting", "text/html"},
      {" \r\n\t<html lang=\"zh-CN\">", "/x.json", "text/html"},
      {"<p>hi</p>", "/x.txt", "text/html"},
      {"<!-- note -->", "/x.js", "text/html"},
      {"<htmlx>", "/x.js", "text/javascript"},      // not a tag of the list
      {"<html", "/x.css", "text/css"},              // no byte after the tag
      {"console.log(1)", "/x.js", "text/javascript"},
      {"{\"a\":1}", "/start/lottie.json", "application/json"},
      {"body{}", "/x.css", "text/css"},
      {"<svg xmlns=\"\"/>", "/logo.svg", "image/svg+xml"},
      {"", "/x.html", "text/html"},
      {"plain", "/x.txt", "text/plain"},
      {"plain", "/noext", "application/octet-stream"},
      {"plain", "/dir.js/file", "application/octet-stream"},
      {"plain", "/x.unknown", "application/octet-stream"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(content_type_for(bytes_of(c.bytes), c.path), c.type) << c.path << " " << c.bytes;
  }
}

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

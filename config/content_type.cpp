/*
 * Names a file's type in two passes: signatures at the start of the bytes, then an exact table
 * match on the extension. The HTML check runs after the fixed signatures and is the only one that
 * skips leading white space and ignores case. The type names returned are views of string
 * literals, so they stay valid for the life of the process.
 */
#include "config/content_type.h"

#include <array>
#include <cctype>
#include <utility>

namespace vemora {
namespace {

// The size test keeps the loop inside the bytes; input shorter than the prefix simply does not
// match.
bool starts_with_bytes(std::span<const std::uint8_t> bytes, std::string_view prefix) {
  if (bytes.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    // The cast makes a prefix byte such as 0x89 compare as 137 even where char is signed.
    if (bytes[i] != static_cast<std::uint8_t>(prefix[i])) return false;
  }
  return true;
}

bool is_html_whitespace(std::uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// The HTML signatures of the WHATWG MIME sniffing rules: after leading white
// space, one of these tags (ASCII case-insensitive) followed by a space or ">".
bool looks_like_html(std::span<const std::uint8_t> bytes) {
  static constexpr std::array<std::string_view, 17> kTags = {
      "<!DOCTYPE HTML", "<HTML",  "<HEAD", "<SCRIPT", "<IFRAME", "<H1", "<DIV", "<FONT", "<TABLE", "<A",
      "<STYLE",         "<TITLE", "<B",    "<BODY",   "<BR",     "<P",  "<!--"};
  std::size_t start = 0;
  while (start < bytes.size() && is_html_whitespace(bytes[start])) ++start;
  const auto rest = bytes.subspan(start);
  for (std::string_view tag : kTags) {
    // The byte after the tag is read below, so the data must be longer than the tag: a bare "<P"
    // at the very end does not count.
    if (rest.size() <= tag.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < tag.size() && same; ++i) {
      // Only the input is folded to upper case, so the entries of kTags must be written in upper
      // case.
      same = std::toupper(rest[i]) == static_cast<unsigned char>(tag[i]);
    }
    if (!same) continue;
    // The closing byte keeps "<B" from matching "<BUTTON>", where the next byte is "U".
    const std::uint8_t next = rest[tag.size()];
    if (next == ' ' || next == '>') return true;
  }
  return false;
}

// The dot is sought only after the last slash: "/v1.2/readme" has no extension, and
// "/a/app.min.js" gives ".js".
std::string_view extension_of(std::string_view path) {
  const auto slash = path.rfind('/');
  const auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  return name.substr(dot);
}

}  // namespace

std::optional<std::string_view> sniff_content_type(std::span<const std::uint8_t> bytes) {
  if (starts_with_bytes(bytes, "\x89PNG\r\n\x1a\n")) return "image/png";
  if (starts_with_bytes(bytes, "\xff\xd8\xff")) return "image/jpeg";
  if (starts_with_bytes(bytes, "GIF87a") || starts_with_bytes(bytes, "GIF89a")) return "image/gif";
  // The four bytes between "RIFF" and "WEBP" are not compared. The length test must come before
  // subspan(8), which is undefined on a shorter span.
  if (starts_with_bytes(bytes, "RIFF") && bytes.size() >= 12 && starts_with_bytes(bytes.subspan(8), "WEBP")) {
    return "image/webp";
  }
  if (starts_with_bytes(bytes, "wOF2")) return "font/woff2";
  if (starts_with_bytes(bytes, "wOFF")) return "font/woff";
  if (looks_like_html(bytes)) return "text/html";
  return std::nullopt;
}

std::string_view content_type_for_extension(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 17> kTypes = {{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".txt", "text/plain"},
      {".wasm", "application/wasm"},
  }};
  const std::string_view ext = extension_of(path);
  for (const auto& [known, type] : kTypes) {
    // The comparison is case-sensitive, so ".PNG" is unknown here; an empty extension matches no
    // entry and falls through to the default.
    if (ext == known) return type;
  }
  return "application/octet-stream";
}

std::string_view content_type_for(std::span<const std::uint8_t> bytes, std::string_view path) {
  if (auto sniffed = sniff_content_type(bytes)) return *sniffed;
  return content_type_for_extension(path);
}

}  // namespace vemora

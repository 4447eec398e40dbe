// The Content-Type of a served asset.
//
// Recognisable leading bytes decide first (so a route that falls back to the
// store page is "text/html" whatever its path says); otherwise the extension
// of the key that was served. Pure functions, callable from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace vemora {

// The type named by the file's own leading bytes (PNG, JPEG, GIF, WebP,
// WOFF fonts, HTML documents), or none.
std::optional<std::string_view> sniff_content_type(std::span<const std::uint8_t> bytes);

// The type of a path's extension (".html" "text/html", ".js" "text/javascript",
// ".css" "text/css", ".json" "application/json", ...); "application/octet-stream"
// for an unknown one.
std::string_view content_type_for_extension(std::string_view path);

// Sniffed type, else extension type.
std::string_view content_type_for(std::span<const std::uint8_t> bytes, std::string_view path);

}  // namespace vemora

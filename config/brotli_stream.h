// Brotli stream decoding for the asset table.
//
// Stateless: each call decodes one whole stream into a fresh buffer, so calls
// from several threads never share anything.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vemora {

// The bytes of `stream`, which must be exactly one complete Brotli stream
// (RFC 7932); none when it is truncated, corrupt or followed by extra bytes.
std::optional<std::vector<std::uint8_t>> decompress_brotli(std::span<const std::uint8_t> stream);

}  // namespace vemora

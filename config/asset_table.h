// The compiled-in table of web assets.
//
// A table is a constant array of entries generated at build time, sorted by
// key in byte order, each holding one whole file as a single Brotli stream.
// Tables live in the program image for the life of the process and are never
// changed, so every function here may be called from any thread at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace vemora {

struct AssetEntry {
  // The file's path from the site root: "/" first, "/" between folders.
  std::string_view key;
  const std::uint8_t* data;
  std::size_t length;  // compressed bytes
};

struct AssetTable {
  // Sorted by key in byte order, keys unique (the generator guarantees it).
  std::span<const AssetEntry> entries;
};

// The entry whose key equals `key` exactly (case included), or none.
const AssetEntry* find_asset_entry(const AssetTable& table, std::string_view key);

// The decompressed file under `key`, or none when the key is absent or its
// data is not one complete Brotli stream.
std::optional<std::vector<std::uint8_t>> lookup_asset(const AssetTable& table, std::string_view key);

}  // namespace vemora

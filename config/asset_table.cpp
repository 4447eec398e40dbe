/*
 * Finds a file by binary search over the sorted entries and decompresses it on demand; in an
 * unsorted table, keys that are present could go unfound.
 */
#include "config/asset_table.h"

#include <algorithm>

#include "config/brotli_stream.h"

namespace vemora {

const AssetEntry* find_asset_entry(const AssetTable& table, std::string_view key) {
  const auto entries = table.entries;
  const auto it = std::lower_bound(entries.begin(), entries.end(), key,
                                   [](const AssetEntry& e, std::string_view k) { return e.key < k; });
  // lower_bound stops at the first key not below the one sought, which may be a later key or the
  // end, so equality still has to be checked.
  if (it == entries.end() || it->key != key) return nullptr;
  return &*it;
}

std::optional<std::vector<std::uint8_t>> lookup_asset(const AssetTable& table, std::string_view key) {
  const AssetEntry* entry = find_asset_entry(table, key);
  if (entry == nullptr) return std::nullopt;
  return decompress_brotli({entry->data, entry->length});
}

}  // namespace vemora

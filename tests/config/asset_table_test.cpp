/*
 * Compares the packed fixture table with the directory it was packed from: the same set of keys,
 * the same bytes after decompression, keys in sorted order and the expected window in each stream
 * header. The lookup tests then ask for exact keys and for near misses. The files are read at run
 * time, so the directory must still hold what the table was packed from.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "config/asset_table.h"
#include "config/fixture_table.h"

namespace vemora {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(PackedTable, HoldsEveryFixtureFileUnderItsRootPath) {
  const fs::path root = VEMORA_ASSET_FIXTURE_DIR;
  std::set<std::string> on_disk;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    // A key is a slash plus the path below the root with forward slashes, so `start/lottie.json`
    // becomes `/start/lottie.json`. Directories get no key.
    if (item.is_regular_file()) on_disk.insert("/" + fs::relative(item.path(), root).generic_string());
  }
  std::set<std::string> packed;
  for (const auto& entry : fixture_asset_table().entries) packed.insert(std::string(entry.key));
  EXPECT_EQ(packed, on_disk);
  EXPECT_TRUE(packed.contains("/index.html"));
  EXPECT_TRUE(packed.contains("/start/lottie.json"));
  EXPECT_TRUE(packed.contains("/assets/pic \xE5\x9B\xBE.txt"));
}

TEST(PackedTable, EveryEntryDecompressesToItsFile) {
  const fs::path root = VEMORA_ASSET_FIXTURE_DIR;
  for (const auto& entry : fixture_asset_table().entries) {
    // The key's leading slash has to go: joined with a path that starts at the root, `root` would
    // be dropped.
    const auto file = read_file(root / fs::path(std::string(entry.key.substr(1))));
    const auto unpacked = lookup_asset(fixture_asset_table(), entry.key);
    ASSERT_TRUE(unpacked.has_value()) << entry.key;
    EXPECT_EQ(*unpacked, file) << entry.key;
  }
}

TEST(PackedTable, KeysAreSortedSoBisectionFindsThem) {
  const auto entries = fixture_asset_table().entries;
  EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end(),
                             [](const AssetEntry& a, const AssetEntry& b) { return a.key < b.key; }));
}

// The stream header names the window: WBITS 22 is the bit 1 followed by
// 22 - 17 = 5 in three bits, so the low four bits of the first byte are 1011.
TEST(PackedTable, StreamsDeclareAFourMebibyteWindow) {
  for (const auto& entry : fixture_asset_table().entries) {
    // Must hold before the first byte is read; even the empty fixture file has a stream of at
    // least one byte.
    ASSERT_GT(entry.length, 0u) << entry.key;
    EXPECT_EQ(entry.data[0] & 0x0f, 0x0b) << entry.key;
  }
}

TEST(ExactLookup, MatchesWholeKeysCaseIncluded) {
  const auto& table = fixture_asset_table();
  struct Case {
    const char* key;
    bool found;
  } cases[] = {
      {"/index.html", true},
      {"/Index.html", false},
      {"/INDEX.HTML", false},
      {"index.html", false},
      {"/index.html/", false},
      {"/index.htm", false},
      {"/start", false},
      {"/start/index.html", true},
      {"//index.html", false},
      {"", false},
      {"/", false},
      {"/assets/index-Fx1.js", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(find_asset_entry(table, c.key) != nullptr, c.found) << c.key;
  }
}

// An empty file gives a value holding no bytes, which callers can tell from a missing key.
TEST(ExactLookup, EmptyFileIsPresentAndEmpty) {
  const auto file = lookup_asset(fixture_asset_table(), "/assets/empty.js");
  ASSERT_TRUE(file.has_value());
  EXPECT_TRUE(file->empty());
}

}  // namespace
}  // namespace vemora

// Whole brotli streams only: a damaged, cut or padded stream is no file.
#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include <brotli/encode.h>

#include "config/asset_table.h"
#include "config/brotli_stream.h"
#include "config/fixture_table.h"

namespace vemora {
namespace {

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

TEST(BrotliStream, RefusesDamagedStreams) {
  const AssetEntry* entry = find_asset_entry(fixture_asset_table(), "/index.html");
  ASSERT_NE(entry, nullptr);
  // Copied into a vector so that variants one byte longer and one byte shorter can be made from
  // it.
  const std::vector<std::uint8_t> whole(entry->data, entry->data + entry->length);
  auto with_tail = whole;
  with_tail.push_back(0);
  const std::vector<std::uint8_t> truncated(whole.begin(), whole.end() - 1);

  EXPECT_TRUE(decompress_brotli(whole).has_value());
  EXPECT_FALSE(decompress_brotli(truncated).has_value());
  EXPECT_FALSE(decompress_brotli(with_tail).has_value());
  EXPECT_FALSE(decompress_brotli(bytes_of("plain text, not brotli")).has_value());
  EXPECT_FALSE(decompress_brotli({}).has_value());
}

// The output is 300000 bytes, so the decoder has to grow its result and join the pieces in order.
TEST(BrotliStream, DecodesOutputLargerThanOneChunk) {
  std::vector<std::uint8_t> big(300000);
  // The bytes vary with the index, so a lost or repeated piece shows: i = 1 gives 7919 >> 3 = 989,
  // stored as 221, and i = 2 gives 1979, stored as 187.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>((i * 7919) >> 3);
  std::vector<std::uint8_t> packed(BrotliEncoderMaxCompressedSize(big.size()));
  // Goes in as the buffer's capacity and comes back as the stream's length; without the resize
  // below, the unused tail would count as padding.
  std::size_t packed_size = packed.size();
  ASSERT_TRUE(BrotliEncoderCompress(5, 22, BROTLI_MODE_GENERIC, big.size(), big.data(), &packed_size, packed.data()));
  packed.resize(packed_size);
  EXPECT_EQ(decompress_brotli(packed), big);
}

}  // namespace
}  // namespace vemora

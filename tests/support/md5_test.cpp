/*
 * Pins md5_hex to known digests first, then uses it as the yardstick for Md5Stream, which is fed
 * in pieces, read midway and reset.
 */
#include <gtest/gtest.h>

#include "platform/md5.h"

namespace vemora {
namespace {

TEST(Md5Hex, KnownDigestsInLowerCaseHex) {
  struct Case {
    // A std::string, so that the "a\0b" case keeps its length of three; a plain C string would end
    // at the NUL.
    std::string in;
    const char* hex;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6"},
      {std::string("a\0b", 3), "70350f6027bce3713f6b76473084309b"},
  };
  for (const auto& c : cases) EXPECT_EQ(md5_hex(c.in), c.hex) << c.in;
}

TEST(Md5Hex, ComponentCacheKeyIsThirtyTwoDigits) {
  const std::string id = md5_hex("HomeSearchBarHot_6_1");
  EXPECT_EQ(id.size(), 32u);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST(Md5Stream, PiecesDigestLikeTheWholeAndResetStartsOver) {
  const std::string text = "The quick brown fox jumps over the lazy dog";
  Md5Stream stream;
  EXPECT_EQ(stream.hex(), md5_hex(""));
  // The text has 43 bytes, so eight pieces of five are followed by one of three, where substr
  // stops at the end.
  for (std::size_t at = 0; at < text.size(); at += 5) stream.update(std::string_view(text).substr(at, 5));
  EXPECT_EQ(stream.hex(), md5_hex(text));
  EXPECT_EQ(stream.hex(), md5_hex(text));  // reading the digest does not end the stream
  stream.update("!");
  EXPECT_EQ(stream.hex(), md5_hex(text + "!"));
  stream.reset();
  stream.update("abc");
  EXPECT_EQ(stream.hex(), "900150983cd24fb0d6963f7d28e17f72");
}

}  // namespace
}  // namespace vemora

// MD5 through BCrypt and Base64 through CryptBinaryToStringA, against known
// values (RFC 1321 and RFC 4648 test vectors, and digests made elsewhere).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base64.h"
#include "platform/md5.h"

namespace vemora {
namespace {

TEST(Win32Md5, KnownDigests) {
  struct Case {
    std::string bytes;
    const char* hex;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
      {"中文路径", "7276e8ba4efd1d565bd34a6792a4c101"},
      {std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21"},
  };
  // A failure prints at most 20 bytes of the input, as the last case holds a million.
  for (const auto& c : cases) EXPECT_EQ(md5_hex(c.bytes), c.hex) << c.bytes.substr(0, 20);
}

// Asking for hex() must leave the running state open: "message " is digested midway, yet adding
// "digest" still gives the digest of the whole "message digest".
TEST(Win32Md5, AStreamFedInPiecesGoesOnAfterADigest) {
  Md5Stream stream;
  EXPECT_EQ(stream.hex(), "d41d8cd98f00b204e9800998ecf8427e");
  stream.update("mess");
  stream.update("age ");
  EXPECT_EQ(stream.hex(), md5_hex("message "));
  stream.update("digest");
  EXPECT_EQ(stream.hex(), "f96b697d7cb7938d525a2f31aaf161d0");
  // Without the reset the next digest would cover "message digestabc".
  stream.reset();
  stream.update("abc");
  EXPECT_EQ(stream.hex(), "900150983cd24fb0d6963f7d28e17f72");
}

// The span only views the text's bytes, so the text must outlive the call, as it does here.
std::string encode(const std::string& text) {
  return base64_encode(std::span(reinterpret_cast<const unsigned char*>(text.data()), text.size()));
}

TEST(Win32Base64, KnownEncodings) {
  struct Case {
    const char* bytes;
    const char* text;
  } cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"\xff\xfe\x00?", "//4="},
  };
  // Each row's bytes become a string up to the first zero byte, so the last row encodes just FF
  // FE: two bytes, three characters and one "=".
  for (const auto& c : cases) EXPECT_EQ(encode(c.bytes), c.text) << c.bytes;
  // Across the encoder's 3 MiB parts, with no line breaks anywhere.
  std::vector<unsigned char> large(3 * 1024 * 1024 + 2);
  // 251 does not divide 3 MiB: the second part starts at value 196, not 0, so a part begun again
  // from the start would change the digest.
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<unsigned char>(i % 251);
  const std::string text = base64_encode(large);
  // 3145730 bytes make 1048577 groups, the last one padded, so 4194308 characters.
  EXPECT_EQ(text.size(), 4 * ((large.size() + 2) / 3));
  EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
  EXPECT_EQ(md5_hex(text), "aad9babaff6a286061fe44fe5d4b6134");
}

}  // namespace
}  // namespace vemora

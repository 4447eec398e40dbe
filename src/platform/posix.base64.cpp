/*
 * Encodes bytes as padded Base64 text with OpenSSL; only the last block can hold a partial group,
 * so padding appears just at the end.
 */
#include "platform/base64.h"

#include <openssl/evp.h>

namespace vemora {

std::string base64_encode(std::span<const unsigned char> bytes) {
  std::string out;
  // EVP_EncodeBlock takes an int length; encode in whole 3-byte groups.
  constexpr std::size_t chunk = 3 * 1024 * 1024;
  for (std::size_t at = 0; at < bytes.size(); at += chunk) {
    const std::size_t length = std::min(chunk, bytes.size() - at);
    // Room for the NUL that EVP_EncodeBlock adds: 4 bytes need 8 + 1.
    std::string part(4 * ((length + 2) / 3) + 1, '\0');
    int written =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(part.data()), bytes.data() + at, static_cast<int>(length));
    out.append(part.data(), static_cast<std::size_t>(written));
  }
  return out;
}

}  // namespace vemora

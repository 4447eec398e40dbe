// A digest's bytes as the caches and the catalogue write them: two
// lower-case hexadecimal digits per byte, in byte order. Shared by the
// MD5 implementations of both systems. Pure; any thread.
#pragma once

#include <cstddef>
#include <string>

namespace vemora::platform {

inline std::string hex_digest(const unsigned char* digest, std::size_t length) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(length * 2);
  for (std::size_t i = 0; i < length; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 0x0F];
  }
  return out;
}

}  // namespace vemora::platform

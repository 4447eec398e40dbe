/*
 * Encodes bytes as one unbroken line of base64, piece by piece through CryptBinaryToStringA. A
 * failed piece drops the whole result, so failure looks the same as empty input.
 */
#include <windows.h>
#include <wincrypt.h>

#include <algorithm>

#include "platform/base64.h"

namespace vemora {

std::string base64_encode(std::span<const unsigned char> bytes) {
  std::string out;
  // CryptBinaryToStringA takes a DWORD length; encode in whole 3-byte groups.
  constexpr std::size_t kChunk = 3 * 1024 * 1024;
  constexpr DWORD kFlags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
  // Since 3145728 is a multiple of 3, '=' padding can appear only in the last piece.
  for (std::size_t at = 0; at < bytes.size(); at += kChunk) {
    const DWORD length = static_cast<DWORD>(std::min(kChunk, bytes.size() - at));
    DWORD size = 0;
    if (!CryptBinaryToStringA(bytes.data() + at, length, kFlags, nullptr, &size)) return std::string();
    std::string part(size, '\0');
    if (!CryptBinaryToStringA(bytes.data() + at, length, kFlags, part.data(), &size)) return std::string();
    part.resize(size);  // without the closing NUL
    out += part;
  }
  return out;
}

}  // namespace vemora

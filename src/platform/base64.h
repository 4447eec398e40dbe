// Base64 (RFC 4648, standard alphabet, "=" padding, no line breaks), as the
// icon data URLs carry image bytes. OpenSSL encodes on Linux,
// CryptBinaryToStringA on Windows. Pure; any thread.
#pragma once

#include <span>
#include <string>

namespace vemora {

std::string base64_encode(std::span<const unsigned char> bytes);

}  // namespace vemora

// MD5 digests as the caches name their files and rows.
//
// The digest (RFC 1321) of a byte text, written as 32 lower-case hexadecimal
// digits, two per byte in byte order. Stateless; any thread may call.
#pragma once

#include <string>
#include <string_view>

namespace vemora {

std::string md5_hex(std::string_view bytes);

}  // namespace vemora

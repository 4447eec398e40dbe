// The generated character-to-pinyin table (see tools/pinyin): the first
// reading of every covered Han character, tone-less, sorted by code point.
// Read-only data; any thread.
#pragma once

#include <cstdint>

namespace vemora::pinyin_data {

struct Entry {
  std::uint32_t code_point;
  std::uint16_t reading;  // index into `readings`
};

extern const std::uint32_t reading_count;
extern const char* const readings[];
extern const std::uint32_t entry_count;
extern const Entry entries[];

}  // namespace vemora::pinyin_data

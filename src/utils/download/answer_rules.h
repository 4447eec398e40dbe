// How a transfer judges the server's answer before it writes a byte.
//
// The partial ".tmp" file has `offset` bytes; a request from an offset
// above 0 asked for "bytes=OFFSET-". The answer decides what the body is:
//   200 at offset 0: the file; 200 to a ranged request: the whole file
//     again, so the partial file is emptied and the body written from 0;
//   206 whose Content-Range starts at the offset: the rest of the file
//     (206 starting anywhere else is refused);
//   416 when the offset already equals the expected size (from the
//     Content-Range "bytes */N", else the catalogue's size): nothing is
//     missing, the file goes straight to verification; any other 416: the
//     partial file is thrown away and a fresh request from 0 is made;
//   any other status: the transfer fails and nothing is written.
// The total is the length the file will have: the Content-Range's complete
// length, else the offset plus the announced body length, else 0 (not
// announced). Pure functions; any thread may call them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vemora {

struct ContentRange {
  bool has_first = false;  // false for "bytes */N"
  std::uint64_t first = 0;
  bool has_complete_length = false;  // false for "/*"
  std::uint64_t complete_length = 0;
  bool valid = false;
};

// "bytes FIRST-LAST/LENGTH" or "bytes */LENGTH"; the length after the last
// "/" may carry one leading "+". Nothing for a value that is not visible
// ASCII (or tab) or names no range unit is not `valid`.
ContentRange parse_content_range(std::string_view value);

enum class AnswerDecision { write_from_offset, write_from_zero, verify_as_is, restart_from_zero, refuse };

struct AnswerPlan {
  AnswerDecision decision = AnswerDecision::refuse;
  std::uint64_t total = 0;
};

AnswerPlan judge_answer(long status, std::uint64_t offset, std::optional<std::string_view> content_range,
                        std::optional<std::uint64_t> content_length, std::uint64_t expected_size);

}  // namespace vemora

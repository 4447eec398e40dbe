// How a transfer judges the server's answer before it writes a byte.
//
// The partial ".tmp" file has `offset` bytes; a request from an offset
// above 0 asked for "bytes=OFFSET-", with If-Range when the partial file
// keeps the validator of the answer its first byte came from. The answer
// decides what the body is:
//   200 at offset 0: the file; 200 to a ranged request: the whole file
//     again (also the server's word that the file has changed since), so
//     the partial file is emptied and the body written from 0;
//   206 whose Content-Range starts at the offset: the rest of the file
//     (206 starting anywhere else is refused);
//   416 when the offset already equals the expected size (from the
//     Content-Range "bytes */N", else the catalogue's size): nothing is
//     missing, the file goes straight to verification; any other 416: the
//     partial file is thrown away and a fresh request from 0 is made;
//   404 and 410: the address has no file (any more); nothing is written;
//   any other status: the transfer fails and nothing is written.
// A 206 or 416 that names another file than the partial one holds (its
// validator differs from the kept one: a server that ignored If-Range), or
// a 206 of a file shorter than the partial one, restarts from 0 as well.
//
// The total is the length the file will have: the Content-Range's complete
// length, else the offset plus the announced body length, else 0 (not
// announced). The limit is how far the file may grow: that length when the
// answer gives one, else the catalogue's size when positive, else none; a
// body that goes past it is no file of the catalogue's.
//
// What a partial file keeps to resume with (`kept_validator`): the
// answer's ETag when it is a strong one, else its Last-Modified, each only
// as visible ASCII of at most 1024 bytes; a weak ETag cannot ask for a
// range (RFC 9110). Pure functions; any thread may call them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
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

enum class AnswerDecision { write_from_offset, write_from_zero, verify_as_is, restart_from_zero, gone, refuse };

struct AnswerPlan {
  AnswerDecision decision = AnswerDecision::refuse;
  std::uint64_t total = 0;
  std::optional<std::uint64_t> limit;  // for the two write decisions
};

// `another_file`: the answer names a validator other than the one the
// partial file keeps (`names_another_file`).
AnswerPlan judge_answer(long status, std::uint64_t offset, std::optional<std::string_view> content_range,
                        std::optional<std::uint64_t> content_length, std::uint64_t expected_size,
                        bool another_file = false);

// The validator an answer at offset 0 leaves with its partial file, if any.
std::optional<std::string> kept_validator(std::optional<std::string_view> etag,
                                          std::optional<std::string_view> last_modified);

// Whether an answer to a resume is of another file than the kept
// validator's: it carries a validator of the same kind (entity tag or
// date) that is not the same text. An answer without one cannot tell.
bool names_another_file(std::string_view kept, std::optional<std::string_view> etag,
                        std::optional<std::string_view> last_modified);

}  // namespace vemora

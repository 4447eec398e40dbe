// A strict pull reader over JSON text, the base of every catalogue record.
//
// The reader walks one text from the front. Record readers ask it for the
// next value's kind and then take exactly that kind; anything else fails.
// A failure throws `JsonReadError` carrying the description of the first
// problem followed by " at line L column C", where C counts the bytes of
// line L read so far (so an empty text fails at column 0, and a stray
// character at its own column). The exception never leaves the catalogue
// layer: the read functions of record_reader.h turn it into an error text.
//
// Hand-written instead of nlohmann-json's SAX parser because that parser
// reports no position with its events, and every reading error (missing or
// duplicate field, wrong type, out-of-range integer) must name one. Generic
// values are still built as nlohmann::json. Arrays and objects may nest 127
// deep, skipped values included. Strings are taken byte for byte: callers
// hand in text that is valid UTF-8 (the transport replaces invalid bytes
// with U+FFFD before reading). One reader belongs to one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vemora {

struct JsonReadError {
  std::string text;
};

class JsonReader {
 public:
  enum class Kind { object, array, string, number, boolean, null };

  static constexpr int kMaxDepth = 127;

  explicit JsonReader(std::string_view text) : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()) {}

  // Skips white space and names the kind of the value that starts there.
  Kind peek();

  std::int64_t read_int64();
  bool read_bool();
  void read_string(std::string& out);
  nlohmann::json read_any();
  void skip_value();

  // Objects: begin, then next_key until it answers false (the "}" is then
  // read), with colon() between a key and its value.
  void begin_object();
  bool next_key(bool& first, std::string_view& key, std::string& scratch);
  void colon();
  // Arrays: begin, then next_element until it answers false.
  void begin_array();
  bool next_element(bool& first);
  // Only white space may remain.
  void expect_end();

  // Fails at the bytes read so far.
  [[noreturn]] void fail(std::string_view description) const;
  // Reads the value at the cursor and fails naming it and what was wanted.
  [[noreturn]] void fail_invalid_type(std::string_view expected);

 private:
  bool next_member(bool& first, char close, std::string_view what, std::string_view expected);
  void skip_space();
  bool at_end() const { return p_ == end_; }
  [[noreturn]] void fail_eof(std::string_view what);
  void enter();
  void leave() { --depth_; }
  void literal(std::string_view word);
  // Reads the number lexeme; `integral` tells whether it has neither
  // fraction nor exponent.
  std::string_view number_lexeme(bool& integral);
  // Reads a string (the opening quote is next); answers the decoded text,
  // which is a view of the input when it holds no escape.
  std::string_view string_view_decoded(std::string& scratch);
  void skip_string();
  void decode_escape(std::string& out);
  unsigned read_hex4();
  nlohmann::json number_value();
  std::string describe_value();

  const char* begin_;
  const char* p_;
  const char* end_;
  int depth_ = 0;
};

}  // namespace vemora

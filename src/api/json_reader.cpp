/*
 * Reads JSON text in one forward pass, with p_ moving from begin_ to end_ and no step back. A
 * caller asks peek() for the kind of the next value, then uses the matching reader; containers are
 * opened with begin_object() or begin_array() and walked with next_key() plus colon(), or
 * next_element(), until these return false. read_any() and skip_value() drive the same steps
 * recursively, to build a value or to pass over it. Errors leave by exception through fail(),
 * which derives the position from p_, so the code steps over an offending character before
 * reporting it. expect_end() finishes a document.
 */
#include "api/json_reader.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>

namespace vemora {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Returns -1 for anything but a hex digit, which read_hex4() turns into an error.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Writes one to four bytes, six payload bits in each byte after the first. U+00E9 becomes C3 A9:
// 0xE9 >> 6 is 3, and 0xE9 & 0x3F is 0x29. Surrogates are not checked here; decode_escape() has
// refused or joined them before.
void append_utf8(std::string& out, unsigned code_point) {
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    out += static_cast<char>(0xC0 | (code_point >> 6));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    out += static_cast<char>(0xE0 | (code_point >> 12));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code_point >> 18));
    out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

// The first byte of a string that needs more than a plain copy.
inline bool is_string_special(unsigned char c) { return c == '"' || c == '\\' || c < 0x20; }

}  // namespace

void JsonReader::fail(std::string_view description) const {
  std::size_t line = 1;
  const char* line_start = begin_;
  for (const char* q = begin_; q < p_; ++q) {
    if (*q == '\n') {
      ++line;
      line_start = q + 1;
    }
  }
  throw JsonReadError{std::string(description) + " at line " + std::to_string(line) + " column " +
                      std::to_string(p_ - line_start)};
}

// Moves to the end first, so the position reported is that of the end of the input.
void JsonReader::fail_eof(std::string_view what) {
  p_ = end_;
  fail(std::string("EOF while parsing ") + std::string(what));
}

void JsonReader::skip_space() {
  while (p_ != end_ && is_space(*p_)) ++p_;
}

// Consumes only white space and leaves p_ on the value's first character, so calling it twice is
// harmless. The readers that follow depend on this: number_lexeme() and string_view_decoded() look
// at *p_ without testing for the end.
JsonReader::Kind JsonReader::peek() {
  skip_space();
  if (at_end()) fail_eof("a value");
  switch (*p_) {
    case '{': return Kind::object;
    case '[': return Kind::array;
    case '"': return Kind::string;
    case 't':
    case 'f': return Kind::boolean;
    case 'n': return Kind::null;
    default:
      if (*p_ == '-' || is_digit(*p_)) return Kind::number;
      ++p_;
      fail("expected value");
  }
}

// Bounds the nesting, and with it the recursion of read_any() and skip_value(), so deep input ends
// in an error and not in a stack overflow. next_member() calls the matching leave() at the closing
// character.
void JsonReader::enter() {
  if (++depth_ > kMaxDepth) {
    ++p_;
    fail("recursion limit exceeded");
  }
}

// Does not look past the word: in "truex" the x is left for whatever the caller reads next.
void JsonReader::literal(std::string_view word) {
  for (char expected : word) {
    if (at_end()) fail_eof("a value");
    if (*p_ != expected) {
      ++p_;
      fail("expected ident");
    }
    ++p_;
  }
}

// Checks the grammar and returns a view into the input without converting it, so range is the
// caller's concern. `integral` depends on the spelling, not the value: "1e2" and "1.0" are both
// non-integral. A digit is required after a minus, a point and an exponent.
std::string_view JsonReader::number_lexeme(bool& integral) {
  const char* start = p_;
  integral = true;
  if (*p_ == '-') ++p_;
  if (at_end()) fail_eof("a value");
  if (*p_ == '0') {
    ++p_;
    // A leading zero must stand alone, so "01" is refused.
    if (!at_end() && is_digit(*p_)) {
      ++p_;
      fail("invalid number");
    }
  } else if (is_digit(*p_)) {
    while (!at_end() && is_digit(*p_)) ++p_;
  } else {
    ++p_;
    fail("invalid number");
  }
  if (!at_end() && *p_ == '.') {
    integral = false;
    ++p_;
    if (at_end()) fail_eof("a value");
    if (!is_digit(*p_)) {
      ++p_;
      fail("invalid number");
    }
    while (!at_end() && is_digit(*p_)) ++p_;
  }
  if (!at_end() && (*p_ == 'e' || *p_ == 'E')) {
    integral = false;
    ++p_;
    if (!at_end() && (*p_ == '+' || *p_ == '-')) ++p_;
    if (at_end()) fail_eof("a value");
    if (!is_digit(*p_)) {
      ++p_;
      fail("invalid number");
    }
    while (!at_end() && is_digit(*p_)) ++p_;
  }
  return std::string_view(start, static_cast<std::size_t>(p_ - start));
}

// Refuses "1.0" although its value is whole, and 9223372036854775808 because it is one above the
// largest int64. Both errors point just behind the number.
std::int64_t JsonReader::read_int64() {
  if (peek() != Kind::number) fail_invalid_type("i64");
  bool integral = false;
  const std::string_view lexeme = number_lexeme(integral);
  if (!integral) fail("invalid type: floating point `" + std::string(lexeme) + "`, expected i64");
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(lexeme.data(), lexeme.data() + lexeme.size(), value);
  if (ec != std::errc{} || end != lexeme.data() + lexeme.size()) {
    fail("integer `" + std::string(lexeme) + "` out of range, expected i64");
  }
  return value;
}

bool JsonReader::read_bool() {
  if (peek() != Kind::boolean) fail_invalid_type("a boolean");
  if (*p_ == 't') {
    literal("true");
    return true;
  }
  literal("false");
  return false;
}

// Exactly four digits, so the result is at most 0xFFFF. The character is stepped over before it is
// judged, so that the error's column includes it.
unsigned JsonReader::read_hex4() {
  unsigned value = 0;
  for (int i = 0; i < 4; ++i) {
    if (at_end()) fail_eof("a string");
    const int digit = hex_digit(*p_);
    ++p_;
    if (digit < 0) fail("invalid escape");
    value = value * 16 + static_cast<unsigned>(digit);
  }
  return value;
}

// The backslash is next.
void JsonReader::decode_escape(std::string& out) {
  ++p_;
  if (at_end()) fail_eof("a string");
  const char c = *p_++;
  switch (c) {
    case '"': out += '"'; return;
    case '\\': out += '\\'; return;
    case '/': out += '/'; return;
    case 'b': out += '\b'; return;
    case 'f': out += '\f'; return;
    case 'n': out += '\n'; return;
    case 'r': out += '\r'; return;
    case 't': out += '\t'; return;
    // The only escape that continues below the switch; the others have returned.
    case 'u': break;
    default: fail("invalid escape");
  }
  unsigned code = read_hex4();
  // A trailing half is valid only directly after a leading one, where the code below consumes it.
  if (code >= 0xDC00 && code <= 0xDFFF) fail("lone trailing surrogate in hex escape");
  if (code >= 0xD800 && code <= 0xDBFF) {
    if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') {
      fail("lone leading surrogate in hex escape");
    }
    p_ += 2;
    const unsigned low = read_hex4();
    if (low < 0xDC00 || low > 0xDFFF) fail("lone leading surrogate in hex escape");
    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
  }
  append_utf8(out, code);
}

// Expects p_ on the opening quote. A string without escapes comes back as a view into the input,
// leaving `scratch` untouched; otherwise the decoded text is built in `scratch` and viewed there.
// The result therefore holds only until `scratch` changes or the input goes away. The casts to
// unsigned char keep bytes from 0x80 up from comparing below 0x20 where char is signed.
std::string_view JsonReader::string_view_decoded(std::string& scratch) {
  ++p_;  // opening quote
  const char* start = p_;
  while (p_ != end_ && !is_string_special(static_cast<unsigned char>(*p_))) ++p_;
  if (at_end()) fail_eof("a string");
  if (*p_ == '"') {
    const std::string_view plain(start, static_cast<std::size_t>(p_ - start));
    ++p_;
    return plain;
  }
  // Keeps the plain part already scanned; the loop adds escapes and further plain runs to it.
  scratch.assign(start, static_cast<std::size_t>(p_ - start));
  for (;;) {
    if (at_end()) fail_eof("a string");
    const auto c = static_cast<unsigned char>(*p_);
    if (c == '"') {
      ++p_;
      return scratch;
    }
    if (c == '\\') {
      decode_escape(scratch);
    } else if (c < 0x20) {
      ++p_;
      fail("control character (\\u0000-\\u001F) found while parsing a string");
    } else {
      const char* run = p_;
      while (p_ != end_ && !is_string_special(static_cast<unsigned char>(*p_))) ++p_;
      scratch.append(run, static_cast<std::size_t>(p_ - run));
    }
  }
}

// Decodes although the text is dropped, so a bad escape is an error in skipped strings too.
void JsonReader::skip_string() {
  std::string scratch;
  string_view_decoded(scratch);
}

void JsonReader::read_string(std::string& out) {
  if (peek() != Kind::string) fail_invalid_type("a string");
  std::string scratch;
  const std::string_view text = string_view_decoded(scratch);
  // Equal pointers mean the text was decoded into `scratch` and can be moved; otherwise it lies in
  // the input and must be copied.
  if (text.data() == scratch.data()) {
    out = std::move(scratch);
  } else {
    out.assign(text.data(), text.size());
  }
}

// Relies on the caller having seen the opening brace through peek(); it is not checked again. The
// same holds for begin_array().
void JsonReader::begin_object() {
  enter();
  ++p_;
}

// Steps over the separator before a container's next member; false (with
// the closing character read) at its end.
bool JsonReader::next_member(bool& first, char close, std::string_view what, std::string_view expected) {
  skip_space();
  if (at_end()) fail_eof(what);
  if (*p_ == close) {
    ++p_;
    leave();
    return false;
  }
  if (!first) {
    if (*p_ != ',') {
      ++p_;
      fail(expected);
    }
    ++p_;
    skip_space();
    if (at_end()) fail_eof(what);
    if (*p_ == close) {
      ++p_;
      fail("trailing comma");
    }
  }
  first = false;
  return true;
}

// Leaves p_ behind the key's closing quote, so the caller must call colon() before reading the
// value. `key` may point into `scratch`, so copy it if it is needed after the next call.
bool JsonReader::next_key(bool& first, std::string_view& key, std::string& scratch) {
  if (!next_member(first, '}', "an object", "expected `,` or `}`")) return false;
  if (*p_ != '"') {
    ++p_;
    fail("key must be a string");
  }
  key = string_view_decoded(scratch);
  return true;
}

void JsonReader::colon() {
  skip_space();
  if (at_end()) fail_eof("an object");
  if (*p_ != ':') {
    ++p_;
    fail("expected `:`");
  }
  ++p_;
}

void JsonReader::begin_array() {
  enter();
  ++p_;
}

bool JsonReader::next_element(bool& first) { return next_member(first, ']', "a list", "expected `,` or `]`"); }

void JsonReader::expect_end() {
  skip_space();
  if (!at_end()) {
    ++p_;
    fail("trailing characters");
  }
}

namespace {

// For a well-formed number that does not fit a double: whether its true value
// is below the smallest one (rather than above the largest). That is decided
// by the decimal order of its first significant digit plus its exponent, never
// by how the text starts: "0.5e400" and "1000e-10" are huge, not tiny.
bool below_smallest_double(std::string_view lexeme) {
  std::size_t i = lexeme[0] == '-' ? 1 : 0;
  bool significant = false;
  long long integer_digits = 0;
  long long leading_fraction_zeros = 0;
  for (; i < lexeme.size() && is_digit(lexeme[i]); ++i) {
    if (lexeme[i] != '0') significant = true;
    if (significant) ++integer_digits;
  }
  if (i < lexeme.size() && lexeme[i] == '.') {
    for (++i; i < lexeme.size() && is_digit(lexeme[i]); ++i) {
      if (significant) continue;
      if (lexeme[i] == '0') {
        ++leading_fraction_zeros;
      } else {
        significant = true;
      }
    }
  }
  if (!significant) return true;
  const long long order = integer_digits > 0 ? integer_digits - 1 : -(leading_fraction_zeros + 1);
  long long exponent = 0;
  bool negative_exponent = false;
  if (i < lexeme.size() && (lexeme[i] == 'e' || lexeme[i] == 'E')) {
    ++i;
    if (i < lexeme.size() && (lexeme[i] == '+' || lexeme[i] == '-')) negative_exponent = lexeme[i++] == '-';
    // Saturates far beyond any order a text could reach.
    for (; i < lexeme.size() && is_digit(lexeme[i]); ++i) {
      // The cap also keeps the next multiplication by ten within long long.
      exponent = std::min(exponent * 10 + (lexeme[i] - '0'), 1'000'000'000'000'000LL);
    }
  }
  return order + (negative_exponent ? -exponent : exponent) < 0;
}

}  // namespace

// Tries the exact types first: int64 where the value fits, then uint64 for non-negative values
// such as 9223372036854775808. An integer beyond both, such as 18446744073709551616, falls through
// to double and may lose digits.
nlohmann::json JsonReader::number_value() {
  bool integral = false;
  const std::string_view lexeme = number_lexeme(integral);
  const char* first = lexeme.data();
  const char* last = lexeme.data() + lexeme.size();
  if (integral) {
    if (lexeme[0] == '-') {
      std::int64_t value = 0;
      const auto [end, ec] = std::from_chars(first, last, value);
      if (ec == std::errc{} && end == last) return value;
    } else {
      std::uint64_t value = 0;
      const auto [end, ec] = std::from_chars(first, last, value);
      if (ec == std::errc{} && end == last) {
        if (value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
          return static_cast<std::int64_t>(value);
        }
        return value;
      }
    }
  }
  double value = 0;
  const auto [end, ec] = std::from_chars(first, last, value);
  // from_chars gives the same code for too large and too small and leaves `value` unchanged, so
  // the text itself has to decide.
  if (ec == std::errc::result_out_of_range) {
    // Too small to represent reads as zero; too large is an error.
    if (!below_smallest_double(lexeme)) fail("number out of range");
    // Keeps the sign, so "-1e-400" reads as -0.0.
    return lexeme[0] == '-' ? -0.0 : 0.0;
  }
  if (ec != std::errc{} || end != last) fail("invalid number");
  return value;
}

// Each nested value is one more call, limited in depth by enter().
nlohmann::json JsonReader::read_any() {
  switch (peek()) {
    case Kind::null: literal("null"); return nullptr;
    case Kind::boolean: return read_bool();
    case Kind::number: return number_value();
    case Kind::string: {
      std::string out;
      read_string(out);
      return out;
    }
    case Kind::array: {
      begin_array();
      nlohmann::json array = nlohmann::json::array();
      auto& items = array.get_ref<nlohmann::json::array_t&>();
      bool first = true;
      while (next_element(first)) items.push_back(read_any());
      return array;
    }
    case Kind::object: {
      begin_object();
      nlohmann::json object = nlohmann::json::object();
      auto& members = object.get_ref<nlohmann::json::object_t&>();
      bool first = true;
      std::string_view key;
      // Local to this level, so reading a nested object cannot overwrite the key in use here.
      std::string scratch;
      while (next_key(first, key, scratch)) {
        std::string name(key);
        colon();
        members.insert_or_assign(std::move(name), read_any());  // a repeated name keeps its last value
      }
      return object;
    }
  }
  return nullptr;
}

// Applies the same grammar and depth limit as read_any() but converts no numbers: "1e999" is
// passed over here, while read_any() refuses it as out of range.
void JsonReader::skip_value() {
  switch (peek()) {
    case Kind::null: literal("null"); return;
    case Kind::boolean: read_bool(); return;
    case Kind::number: {
      bool integral = false;
      number_lexeme(integral);
      return;
    }
    case Kind::string: skip_string(); return;
    case Kind::array: {
      begin_array();
      bool first = true;
      while (next_element(first)) skip_value();
      return;
    }
    case Kind::object: {
      begin_object();
      bool first = true;
      std::string_view key;
      std::string scratch;
      while (next_key(first, key, scratch)) {
        colon();
        skip_value();
      }
      return;
    }
  }
}

// Consumes what it describes, so the error that follows points behind a scalar. Of an array or
// object it takes only the opening character and skips enter(), so reading cannot go on from
// there; fail_invalid_type() throws next.
std::string JsonReader::describe_value() {
  switch (peek()) {
    case Kind::null: literal("null"); return "null";
    case Kind::boolean: return read_bool() ? "boolean `true`" : "boolean `false`";
    case Kind::number: {
      bool integral = false;
      const std::string lexeme(number_lexeme(integral));
      return (integral ? "integer `" : "floating point `") + lexeme + "`";
    }
    case Kind::string: {
      std::string scratch;
      return "string \"" + std::string(string_view_decoded(scratch)) + "\"";
    }
    case Kind::array: ++p_; return "sequence";
    case Kind::object: ++p_; return "map";
  }
  return "value";
}

void JsonReader::fail_invalid_type(std::string_view expected) {
  // A malformed value raises its own syntax error in here, before the type error can be reported.
  const std::string found = describe_value();
  fail("invalid type: " + found + ", expected " + std::string(expected));
}

}  // namespace vemora

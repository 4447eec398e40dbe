/*
 * Builds JSON text by appending to one string, without an intermediate tree. The free functions
 * produce the string and number forms, and JsonWriter adds the punctuation between them. Its value
 * methods and key() first pass through before_value(), which decides on a comma from a stack
 * holding one flag per open container and from a mark that a key was just written. The writer does
 * not check the order of calls: the caller must pair each begin with its end and follow each key
 * with one value.
 */
#include "support/json_writer.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>

namespace vemora {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the valid UTF-8 sequence at s[i], or 0 when it is invalid.
std::size_t utf8_sequence_length(std::string_view s, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b0 = byte(i);
  if (b0 < 0x80) return 1;
  std::size_t len;
  // The range allowed for the second byte; the lead bytes below narrow it. After E0, anything
  // under A0 would be an overlong form, and likewise under 90 after F0; above 8F after F4 the code
  // point would pass U+10FFFF.
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is invalid, and this test also keeps the reads below
  // in bounds.
  if (i + len > s.size()) return 0;
  const unsigned char b1 = byte(i + 1);
  if (b1 < lo || b1 > hi) return 0;
  for (std::size_t k = 2; k < len; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
  }
  return len;
}

// Number of bytes an invalid sequence at s[i] swallows: the maximal prefix
// of a valid sequence, at least one byte (one U+FFFD per such prefix).
std::size_t invalid_prefix_length(std::string_view s, std::size_t i) {
  const unsigned char b0 = static_cast<unsigned char>(s[i]);
  // The length the lead byte promises; a stray continuation byte or an impossible lead gets 1 and
  // is swallowed alone.
  std::size_t len = b0 >= 0xC2 && b0 <= 0xDF ? 2 : b0 >= 0xE0 && b0 <= 0xEF ? 3 : b0 >= 0xF0 && b0 <= 0xF4 ? 4 : 1;
  std::size_t k = 1;
  // Stops at the first byte that cannot continue the sequence, which is then read afresh. E2 82 41
  // gives 2, so one U+FFFD and then "A"; ED A0 80 gives 1 each time, so three U+FFFD.
  for (; k < len && i + k < s.size(); ++k) {
    const unsigned char b = static_cast<unsigned char>(s[i + k]);
    unsigned char lo = 0x80, hi = 0xBF;
    if (k == 1 && b0 == 0xE0) lo = 0xA0;
    if (k == 1 && b0 == 0xED) hi = 0x9F;
    if (k == 1 && b0 == 0xF0) lo = 0x90;
    if (k == 1 && b0 == 0xF4) hi = 0x8F;
    if (b < lo || b > hi) break;
  }
  return k;
}

void append_escaped(std::string& out, unsigned char c) {
  switch (c) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    default: break;
  }
  char buf[8];
  // Six characters and the terminating NUL, which fits the buffer because callers pass only
  // control characters below 0x20 this far.
  std::snprintf(buf, sizeof buf, "\\u%04x", c);
  out += buf;
}

}  // namespace

std::string sanitize_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t len = utf8_sequence_length(text, i);
    if (len == 0) {
      out += kReplacement;
      i += invalid_prefix_length(text, i);
    } else {
      out.append(text.substr(i, len));
      i += len;
    }
  }
  return out;
}

void append_json_string(std::string& out, std::string_view text) {
  out += '"';
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // These are all single ASCII bytes and never occur inside a multi-byte sequence, so they can
    // be tested before the UTF-8 check. DEL (0x7F) is written as it is.
    if (c < 0x20 || c == '"' || c == '\\') {
      append_escaped(out, c);
      ++i;
      continue;
    }
    const std::size_t len = utf8_sequence_length(text, i);
    if (len == 0) {
      out += kReplacement;
      i += invalid_prefix_length(text, i);
    } else {
      out.append(text.substr(i, len));
      i += len;
    }
  }
  out += '"';
}

void append_json_number(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  // Shortest round-trip digits and exponent, then laid out by magnitude.
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  if (ec != std::errc{}) {
    out += "null";
    return;
  }
  std::string_view sci(buf, static_cast<std::size_t>(end - buf));
  std::string sign;
  if (sci.front() == '-') {
    sign = "-";
    sci.remove_prefix(1);
  }
  const std::size_t e_pos = sci.find('e');
  std::string digits;
  // Drops the point to leave bare digits: 12.5 arrives as "1.25e+01" and becomes digits "125" with
  // exponent 1.
  for (char ch : sci.substr(0, e_pos)) {
    if (ch != '.') digits += ch;
  }
  int exponent = std::stoi(std::string(sci.substr(e_pos + 1)));
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  const int n = static_cast<int>(digits.size());
  const int point = exponent + 1;  // digits before the decimal point
  out += sign;
  // Positional form for values from 1 up to, but not including, 1e16. With 12.5, point is 2 and n
  // is 3, giving "12.5"; with 300, digits "3" are padded by two zeros to "300.0".
  if (point > 0 && point <= 16) {
    if (n <= point) {
      out += digits;
      out.append(static_cast<std::size_t>(point - n), '0');
      out += ".0";
    } else {
      out += digits.substr(0, static_cast<std::size_t>(point));
      out += '.';
      out += digits.substr(static_cast<std::size_t>(point));
    }
  } else if (point <= 0 && point > -5) {
    // Small values down to 1e-5: there the exponent is -5 and point is -4, so four zeros precede
    // the digit, "0.00001". Zero does not come here; its exponent 0 makes point 1 and it is
    // written "0.0".
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else {
    out += digits.substr(0, 1);
    if (n > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += 'e';
    // to_string drops the plus sign and the leading zero that to_chars writes, so "1e-07" ends as
    // "1e-7".
    out += std::to_string(exponent);
  }
}

// Runs before anything that starts a new element. In {"a":1,"b":2} the comma comes from the second
// key; the values after the keys only clear the mark. At top level the stack is empty and nothing
// is added.
void JsonWriter::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (!first_.empty()) {
    if (!first_.back()) out_ += ',';
    first_.back() = false;
  }
}

JsonWriter& JsonWriter::begin_object() {
  before_value();
  out_ += '{';
  // Pushed after before_value(), which must still see the enclosing container's flag.
  first_.push_back(true);
  return *this;
}

JsonWriter& JsonWriter::end_object() {
  out_ += '}';
  // Needs an open container, since pop_back on an empty vector is undefined.
  first_.pop_back();
  return *this;
}

JsonWriter& JsonWriter::begin_array() {
  before_value();
  out_ += '[';
  first_.push_back(true);
  return *this;
}

JsonWriter& JsonWriter::end_array() {
  out_ += ']';
  first_.pop_back();
  return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
  before_value();
  append_json_string(out_, name);
  out_ += ':';
  after_key_ = true;
  return *this;
}

JsonWriter& JsonWriter::string(std::string_view text) {
  before_value();
  append_json_string(out_, text);
  return *this;
}

JsonWriter& JsonWriter::integer(std::int64_t value) {
  before_value();
  out_ += std::to_string(value);
  return *this;
}

JsonWriter& JsonWriter::unsigned_integer(std::uint64_t value) {
  before_value();
  out_ += std::to_string(value);
  return *this;
}

JsonWriter& JsonWriter::number(double value) {
  before_value();
  append_json_number(out_, value);
  return *this;
}

JsonWriter& JsonWriter::number(std::optional<double> value) { return value ? number(*value) : null(); }

JsonWriter& JsonWriter::boolean(bool value) {
  before_value();
  out_ += value ? "true" : "false";
  return *this;
}

JsonWriter& JsonWriter::boolean(std::optional<bool> value) { return value ? boolean(*value) : null(); }

JsonWriter& JsonWriter::null() {
  before_value();
  out_ += "null";
  return *this;
}

JsonWriter& JsonWriter::raw(std::string_view json_text) {
  // Only the separator is handled; the text goes in unchecked, so it must be exactly one complete
  // JSON value.
  before_value();
  out_ += json_text;
  return *this;
}

// Calls itself for each nested array or object, so stack use grows with the depth of the value.
JsonWriter& JsonWriter::value(const nlohmann::json& v) {
  using T = nlohmann::json::value_t;
  switch (v.type()) {
    case T::null:
    case T::discarded: return null();
    case T::boolean: return boolean(v.get<bool>());
    case T::number_integer: return integer(v.get<std::int64_t>());
    case T::number_unsigned: return unsigned_integer(v.get<std::uint64_t>());
    case T::number_float: return number(v.get<double>());
    case T::string: return string(v.get_ref<const std::string&>());
    // JSON has no binary type, so such a value is written as null.
    case T::binary: return null();
    case T::array:
      begin_array();
      for (const auto& item : v) value(item);
      return end_array();
    case T::object:
      // nlohmann's object is a std::map, so iteration is in byte order.
      begin_object();
      for (const auto& [k, item] : v.items()) {
        key(k);
        value(item);
      }
      return end_object();
  }
  return null();
}

std::string json_text(const nlohmann::json& value) {
  JsonWriter w;
  w.value(value);
  return w.take();
}

}  // namespace vemora

// Compact JSON text as the pages and the cache expect it.
//
// Records are written member by member in declaration order with no white
// space. Strings escape only the quotation mark, the backslash and control
// characters (b f n r t by name, the rest as \u00xx); invalid UTF-8 becomes
// U+FFFD, so text from the registry or a server never fails to write.
// Numbers take the shortest form that reads back to the same double, with
// ".0" on whole values and an exponent outside 1e-5 .. 1e16 (3.0, 12.5,
// 1e16, 1e-7); non-finite numbers are null. Objects inside free JSON values
// are written with their keys in ascending byte order.
//
// Written by hand because nlohmann-json's dump spells exponents "1e+16" and
// keeps no member order for records.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace vemora {

class JsonWriter {
 public:
  JsonWriter& begin_object();
  JsonWriter& end_object();
  JsonWriter& begin_array();
  JsonWriter& end_array();
  JsonWriter& key(std::string_view name);

  JsonWriter& string(std::string_view text);
  JsonWriter& integer(std::int64_t value);
  JsonWriter& unsigned_integer(std::uint64_t value);
  JsonWriter& number(double value);
  JsonWriter& number(std::optional<double> value);
  JsonWriter& boolean(bool value);
  JsonWriter& boolean(std::optional<bool> value);
  JsonWriter& null();
  // A free JSON value, objects with sorted keys.
  JsonWriter& value(const nlohmann::json& value);
  // Already-written JSON text, inserted as one value.
  JsonWriter& raw(std::string_view json_text);

  const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  void before_value();
  std::string out_;
  std::vector<bool> first_;  // one entry per open container
  bool after_key_ = false;
};

// Appends `text` as a JSON string (quotes included).
void append_json_string(std::string& out, std::string_view text);
// Appends the number form described above.
void append_json_number(std::string& out, double value);
// The whole text of a free JSON value.
std::string json_text(const nlohmann::json& value);
// `text` with every invalid UTF-8 sequence replaced by U+FFFD.
std::string sanitize_utf8(std::string_view text);

}  // namespace vemora

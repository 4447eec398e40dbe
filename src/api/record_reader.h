// Reading catalogue records by one set of rules.
//
// A record type describes itself with a `RecordTraits` specialisation: its
// name (used in error texts as "struct NAME") and its fields in declaration
// order, each a key, a reader and whether it is optional. Every record is
// then read the same way:
// - from an object: keys match exactly and may come in any order; unknown
//   keys are skipped with their value; a field given twice is a "duplicate
//   field" error at that key; when the object closes, the first required
//   field not given (in declaration order) is a "missing field" error;
//   optional fields may be missing or null and are then absent;
// - from an array: the field values in declaration order, every field
//   present (null for an absent optional one); too few is an "invalid
//   length" error naming the count found and the count wanted, one more is
//   "trailing characters";
// - anything else is an "invalid type" error naming the value and the record.
// Integers are signed 64-bit JSON integers (no fraction, no exponent, in
// range), texts JSON strings, flags JSON booleans; generic values are read
// whole as nlohmann::json (objects sorted by key, a repeated key keeping its
// last value). A failure anywhere fails the whole read; no partial record
// is produced.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "api/json_reader.h"
#include "support/result.h"

namespace vemora {

template <typename T>
struct FieldSpec {
  std::string_view key;
  void (*read)(JsonReader&, T&);
  bool optional;
};

// Specialised by each record: `name` and `fields` (a std::array of FieldSpec).
template <typename T>
struct RecordTraits;

template <typename T>
concept Record = requires {
  RecordTraits<T>::fields;
};

template <typename T>
struct is_optional : std::false_type {};
template <typename T>
struct is_optional<std::optional<T>> : std::true_type {};

template <typename>
struct member_of;
template <typename C, typename M>
struct member_of<M C::*> {
  using owner = C;
  using type = M;
};

void read_value(JsonReader& reader, std::int64_t& out);
void read_value(JsonReader& reader, std::string& out);
void read_value(JsonReader& reader, bool& out);
void read_value(JsonReader& reader, nlohmann::json& out);

template <typename T>
void read_value(JsonReader& reader, std::optional<T>& out) {
  if (reader.peek() == JsonReader::Kind::null) {
    reader.skip_value();
    out.reset();
    return;
  }
  T value{};
  read_value(reader, value);
  out = std::move(value);
}

template <typename T>
void read_value(JsonReader& reader, std::vector<T>& out) {
  if (reader.peek() != JsonReader::Kind::array) reader.fail_invalid_type("a sequence");
  reader.begin_array();
  out.clear();
  bool first = true;
  while (reader.next_element(first)) {
    T item{};
    read_value(reader, item);
    out.push_back(std::move(item));
  }
}

template <typename T>
void read_value(JsonReader& reader, std::map<std::string, T>& out) {
  if (reader.peek() != JsonReader::Kind::object) reader.fail_invalid_type("a map");
  reader.begin_object();
  out.clear();
  bool first = true;
  std::string_view key;
  std::string scratch;
  while (reader.next_key(first, key, scratch)) {
    std::string name(key);
    reader.colon();
    T item{};
    read_value(reader, item);
    out.insert_or_assign(std::move(name), std::move(item));  // a repeated name keeps its last value
  }
}

template <Record T>
void read_value(JsonReader& reader, T& out);

// One field spec: `field<&Record::member>("key")`.
template <auto Member>
constexpr auto field(std::string_view key) {
  using Owner = typename member_of<decltype(Member)>::owner;
  using Type = typename member_of<decltype(Member)>::type;
  return FieldSpec<Owner>{key, [](JsonReader& reader, Owner& owner) { read_value(reader, owner.*Member); },
                          is_optional<Type>::value};
}

template <Record T>
void read_value(JsonReader& reader, T& out) {
  constexpr const auto& fields = RecordTraits<T>::fields;
  constexpr std::size_t count = fields.size();
  static_assert(count <= 64);
  const auto record = [] { return std::string("struct ") + std::string(RecordTraits<T>::name); };
  switch (reader.peek()) {
    case JsonReader::Kind::object: {
      reader.begin_object();
      std::bitset<64> seen;
      bool first = true;
      std::string_view key;
      std::string scratch;
      std::size_t next = 0;  // keys mostly come in declaration order: look there first
      while (reader.next_key(first, key, scratch)) {
        std::size_t index = count;
        for (std::size_t step = 0; step < count; ++step) {
          const std::size_t candidate = (next + step) % count;
          if (fields[candidate].key == key) {
            index = candidate;
            break;
          }
        }
        if (index == count) {
          reader.colon();
          reader.skip_value();
          continue;
        }
        if (seen.test(index)) reader.fail("duplicate field `" + std::string(key) + "`");
        reader.colon();
        fields[index].read(reader, out);
        seen.set(index);
        next = index + 1;
      }
      for (std::size_t i = 0; i < count; ++i) {
        if (!seen.test(i) && !fields[i].optional) reader.fail("missing field `" + std::string(fields[i].key) + "`");
      }
      return;
    }
    case JsonReader::Kind::array: {
      reader.begin_array();
      bool first = true;
      for (std::size_t i = 0; i < count; ++i) {
        if (!reader.next_element(first)) {
          reader.fail("invalid length " + std::to_string(i) + ", expected " + record() + " with " +
                      std::to_string(count) + (count == 1 ? " element" : " elements"));
        }
        fields[i].read(reader, out);
      }
      if (reader.next_element(first)) reader.fail("trailing characters");
      return;
    }
    default: reader.fail_invalid_type(record());
  }
}

// Reads `text` as exactly one T followed only by white space.
template <typename T>
Result<T> read_json(std::string_view text) {
  try {
    JsonReader reader(text);
    T value{};
    read_value(reader, value);
    reader.expect_end();
    return value;
  } catch (const JsonReadError& error) {
    return make_error(error.text);
  }
}

}  // namespace vemora

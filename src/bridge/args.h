// Reading a command's arguments.
//
// Every command names its argument keys and types in reading order. They
// are read one by one before the body runs; the first that fails rejects the
// call with "invalid args `k` for command `c`: " + reason. Numbers are read
// exactly: an integer is a JSON number without fraction or exponent inside
// the type's range, so 5.0, 5e0 and "5" are not integers. A body takes each
// value by the key its row names, so the order of a row's keys decides only
// which failure is reported first; taking a key the row does not name, or as
// another type, is a fault of the program and throws `std::logic_error`.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/invocation.h"
#include "support/result.h"

namespace vemora {

enum class ArgType { integer, unsigned_integer, int32, boolean, string };

struct ArgSpec {
  std::string_view key;
  ArgType type;
};

using ArgValue = std::variant<std::int64_t, std::uint64_t, std::int32_t, bool, std::string>;

class Args {
 public:
  Args() = default;

  void add(std::string_view key, ArgValue value) { values_.push_back({std::string(key), std::move(value)}); }

  std::int64_t integer(std::string_view key) const { return value<std::int64_t>(key, ArgType::integer); }
  std::uint64_t unsigned_integer(std::string_view key) const {
    return value<std::uint64_t>(key, ArgType::unsigned_integer);
  }
  std::int32_t int32(std::string_view key) const { return value<std::int32_t>(key, ArgType::int32); }
  bool boolean(std::string_view key) const { return value<bool>(key, ArgType::boolean); }
  const std::string& text(std::string_view key) const { return value<std::string>(key, ArgType::string); }
  std::size_t size() const { return values_.size(); }

 private:
  struct Named {
    std::string key;
    ArgValue value;
  };

  template <class T>
  const T& value(std::string_view key, ArgType type) const {
    for (const Named& named : values_) {
      if (named.key != key) continue;
      if (const T* found = std::get_if<T>(&named.value)) return *found;
      break;
    }
    throw_unnamed(key, type);
  }

  [[noreturn]] static void throw_unnamed(std::string_view key, ArgType type);

  std::vector<Named> values_;
};

// Reads `specs` from the call's payload, or answers the rejection text.
Result<Args> read_args(std::string_view command, std::span<const ArgSpec> specs, const platform::Payload& payload);

// The JSON reader's description of why `value` is not of `type`, or empty
// when it is.
std::string arg_mismatch(const nlohmann::json& value, ArgType type);

}  // namespace vemora

// Reading a command's arguments.
//
// Every command names its argument keys and types in reading order. They
// are read one by one before the body runs; the first that fails rejects the
// call with "invalid args `k` for command `c`: " + reason. Numbers are read
// exactly: an integer is a JSON number without fraction or exponent inside
// the type's range, so 5.0, 5e0 and "5" are not integers.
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
  explicit Args(std::vector<ArgValue> values) : values_(std::move(values)) {}

  std::int64_t integer(std::size_t i) const { return std::get<std::int64_t>(values_.at(i)); }
  std::uint64_t unsigned_integer(std::size_t i) const { return std::get<std::uint64_t>(values_.at(i)); }
  std::int32_t int32(std::size_t i) const { return std::get<std::int32_t>(values_.at(i)); }
  bool boolean(std::size_t i) const { return std::get<bool>(values_.at(i)); }
  const std::string& text(std::size_t i) const { return std::get<std::string>(values_.at(i)); }
  std::size_t size() const { return values_.size(); }

 private:
  std::vector<ArgValue> values_;
};

// Reads `specs` from the call's payload, or answers the rejection text.
Result<Args> read_args(std::string_view command, std::span<const ArgSpec> specs, const platform::Payload& payload);

// The JSON reader's description of why `value` is not of `type`, or empty
// when it is.
std::string arg_mismatch(const nlohmann::json& value, ArgType type);

}  // namespace vemora

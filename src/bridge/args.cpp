/*
 * Checks a command's payload against its argument specs and collects the typed values. For each
 * spec `read_args` finds the member, `arg_mismatch` decides whether it fits, and `convert` then
 * extracts it. `convert` does no checking of its own, so that order must stay. The first spec that
 * fails ends the read with an error naming the key and the command.
 */
#include "bridge/args.h"

#include <limits>
#include <stdexcept>

#include "support/json_writer.h"

namespace vemora {
namespace {

std::string_view expected_name(ArgType type) {
  switch (type) {
    case ArgType::integer: return "i64";
    case ArgType::unsigned_integer: return "u64";
    case ArgType::int32: return "i32";
    case ArgType::boolean: return "a boolean";
    case ArgType::string: return "a string";
  }
  return "a value";
}

// "string \"5\"", "floating point `5.5`", "integer `-1`", ... as the
// reader names what it found.
std::string describe(const nlohmann::json& value) {
  using T = nlohmann::json::value_t;
  switch (value.type()) {
    case T::null: return "null";
    case T::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case T::number_integer: return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case T::number_unsigned: return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case T::number_float: {
      std::string n;
      // The JSON writer's helpers format numbers and strings, so a quote inside a string appears
      // escaped in the message.
      append_json_number(n, value.get<double>());
      return "floating point `" + n + "`";
    }
    case T::string: {
      std::string s;
      append_json_string(s, value.get_ref<const std::string&>());
      return "string " + s;
    }
    case T::array: return "sequence";
    case T::object: return "map";
    default: return "value";
  }
}

// For a value of the wrong JSON kind, such as a string where a number is wanted.
std::string invalid_type(const nlohmann::json& value, ArgType type) {
  return "invalid type: " + describe(value) + ", expected " + std::string(expected_name(type));
}

// For an integer that lies outside the wanted range, such as -1 for a `u64`.
std::string invalid_value(const nlohmann::json& value, ArgType type) {
  return "invalid value: " + describe(value) + ", expected " + std::string(expected_name(type));
}

// Requires that `arg_mismatch` returned an empty text for the same value and type; the casts below
// keep the number unchanged only within the ranges checked there.
ArgValue convert(const nlohmann::json& value, ArgType type) {
  switch (type) {
    case ArgType::integer:
      // nlohmann-json parses a non-negative integer as unsigned and a negative one as signed, so
      // both stored forms must be handled: 5 takes the first branch, -5 the second.
      return value.is_number_unsigned() ? static_cast<std::int64_t>(value.get<std::uint64_t>())
                                        : value.get<std::int64_t>();
    case ArgType::unsigned_integer:
      return value.is_number_unsigned() ? value.get<std::uint64_t>()
                                        : static_cast<std::uint64_t>(value.get<std::int64_t>());
    case ArgType::int32: return static_cast<std::int32_t>(value.get<std::int64_t>());
    case ArgType::boolean: return value.get<bool>();
    case ArgType::string: return value.get<std::string>();
  }
  return false;
}

}  // namespace

void Args::throw_unnamed(std::string_view key, ArgType type) {
  // Thrown, not returned, because it reports a disagreement between a command and its own row; bad
  // payloads come back from `read_args` as an error result.
  throw std::logic_error("the command's row names no argument `" + std::string(key) + "` of type " +
                         std::string(expected_name(type)));
}

// An empty text means the value fits.
std::string arg_mismatch(const nlohmann::json& value, ArgType type) {
  constexpr auto i64_max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  switch (type) {
    case ArgType::integer:
      // `is_number_integer` is true for unsigned values too, hence the second test. A signed value
      // always fits; an unsigned one must not exceed 9223372036854775807.
      if (value.is_number_integer() && !value.is_number_unsigned()) return {};
      if (value.is_number_unsigned()) return value.get<std::uint64_t>() <= i64_max ? "" : invalid_value(value, type);
      return invalid_type(value, type);
    case ArgType::unsigned_integer:
      if (value.is_number_unsigned()) return {};
      if (value.is_number_integer()) return value.get<std::int64_t>() >= 0 ? "" : invalid_value(value, type);
      return invalid_type(value, type);
    case ArgType::int32: {
      // A float is refused even when it is whole: 5.0 is an invalid type, not 5.
      if (!value.is_number_integer()) return invalid_type(value, type);
      // Unsigned values are compared before any signed read. Read as signed, 18446744073709551615
      // would become -1 and pass the range test below.
      if (value.is_number_unsigned()) {
        return value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())
                   ? ""
                   : invalid_value(value, type);
      }
      const auto v = value.get<std::int64_t>();
      return v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max()
                 ? ""
                 : invalid_value(value, type);
    }
    case ArgType::boolean: return value.is_boolean() ? "" : invalid_type(value, type);
    case ArgType::string: return value.is_string() ? "" : invalid_type(value, type);
  }
  return invalid_type(value, type);
}

Result<Args> read_args(std::string_view command, std::span<const ArgSpec> specs, const platform::Payload& payload) {
  Args values;
  const auto* json = std::get_if<nlohmann::json>(&payload);
  // Only keys named by a spec are looked up, so extra members are ignored, and a command without
  // specs accepts a bytes payload too.
  for (const ArgSpec& spec : specs) {
    std::string reason;
    if (json == nullptr) {
      reason = "command " + std::string(command) + " expected a value for key " + std::string(spec.key) +
               " but the IPC call used a bytes payload";
    } else if (!json->is_object() || !json->contains(spec.key)) {
      reason = "command " + std::string(command) + " missing required key " + std::string(spec.key);
    } else {
      // A member that is present but null gets this far and fails as an invalid type, not as a
      // missing key.
      const nlohmann::json& member = json->at(std::string(spec.key));
      reason = arg_mismatch(member, spec.type);
      if (reason.empty()) {
        values.add(spec.key, convert(member, spec.type));
        continue;
      }
    }
    return make_error("invalid args `" + std::string(spec.key) + "` for command `" + std::string(command) +
                      "`: " + reason);
  }
  return values;
}

}  // namespace vemora

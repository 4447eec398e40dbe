/*
 * Pins down how read_args turns a command's payload into typed values. A case describes the
 * command's row as an array of ArgSpec, a key with a type, and passes it with the command name and
 * payload. The result is either a set of values, read back by key through a getter for the type,
 * or an error string. The result has to be tested before a getter is used, so the cases assert on
 * it first. Error texts are compared literally, so rewording a message in the reader fails here.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "bridge/args.h"

namespace vemora {
namespace {

// The parsed value converts to a Payload on return. Malformed text makes parse throw, so a typo in
// a case shows up as an exception and not as a rejected argument.
platform::Payload json(const char* text) { return nlohmann::json::parse(text); }

TEST(ArgReading, AcceptsExactValues) {
  // The numbers sit on the edge of their types: the largest signed and unsigned 64-bit values and
  // the smallest 32-bit one. A detour through double or a narrower integer would change or reject
  // them. The payload also lists its keys in another order than the row and carries "extra", which
  // the row does not name and which must not cause a rejection.
  const ArgSpec specs[] = {{"a", ArgType::integer},
                           {"u", ArgType::unsigned_integer},
                           {"r", ArgType::int32},
                           {"b", ArgType::boolean},
                           {"s", ArgType::string}};
  auto args = read_args("c", specs, json(R"({"s":"x","b":true,"r":-2147483648,"u":18446744073709551615,
                                             "a":9223372036854775807,"extra":1})"));
  ASSERT_TRUE(args) << args.error();
  EXPECT_EQ(args->integer("a"), 9223372036854775807LL);
  EXPECT_EQ(args->unsigned_integer("u"), 18446744073709551615ULL);
  EXPECT_EQ(args->int32("r"), -2147483648);
  EXPECT_TRUE(args->boolean("b"));
  EXPECT_EQ(args->text("s"), "x");
}

// A row's keys in another order hand every body the same values.
TEST(ArgReading, ValuesByKeyWhateverTheRowOrder) {
  const ArgSpec table_order[] = {{"cateId", ArgType::integer},
                                 {"size", ArgType::integer},
                                 {"page", ArgType::integer},
                                 {"exclude", ArgType::integer}};
  const ArgSpec reordered[] = {{"exclude", ArgType::integer},
                               {"page", ArgType::integer},
                               {"cateId", ArgType::integer},
                               {"size", ArgType::integer}};
  const auto payload = json(R"({"cateId":7,"size":12,"page":3,"exclude":1004})");
  // Both orders read the same payload, and the four values all differ, so a getter that went by
  // position would return a wrong number in at least one pass.
  for (auto specs : {std::span<const ArgSpec>(table_order), std::span<const ArgSpec>(reordered)}) {
    auto args = read_args("guest_data", specs, payload);
    ASSERT_TRUE(args) << args.error();
    EXPECT_EQ(args->integer("cateId"), 7);
    EXPECT_EQ(args->integer("size"), 12);
    EXPECT_EQ(args->integer("page"), 3);
    EXPECT_EQ(args->integer("exclude"), 1004);
  }
}

// A key the row does not name, or one taken as another type, is the
// program's fault: it throws rather than answering some other argument.
TEST(ArgReading, AKeyTheRowDoesNotNameThrows) {
  const ArgSpec specs[] = {{"appId", ArgType::integer}};
  // The payload really holds "app_id", so the throw below shows that getters answer for the row's
  // keys and not for whatever was sent.
  auto args = read_args("download_pause", specs, json(R"({"appId":5,"app_id":6})"));
  ASSERT_TRUE(args) << args.error();
  EXPECT_THROW(args->integer("app_id"), std::logic_error);
  // The value 5 would fit in 32 bits, yet the getter must match the declared type exactly; no
  // narrowing is tried.
  EXPECT_THROW(args->int32("appId"), std::logic_error);
  EXPECT_THROW(args->text("appId"), std::logic_error);
  // A refused lookup leaves the values intact, so the right key still answers afterwards.
  EXPECT_EQ(args->integer("appId"), 5);
}

// Two kinds of refusal are kept apart. A JSON value of the wrong kind is an "invalid type", while
// an integer outside the range is an "invalid value": 9223372036854775808 is one above the i64
// maximum. A payload that is not an object, such as [1] or null, reads as a missing key. Floats
// are refused even when whole, and 5e0 is reported as `5.0`.
TEST(ArgReading, RejectionTexts) {
  struct Case {
    const char* command;
    ArgType type;
    const char* args;
    const char* text;
  } cases[] = {
      {"app_data", ArgType::integer, "{}",
       "invalid args `k` for command `app_data`: command app_data missing required key k"},
      {"app_data", ArgType::integer, "[1]",
       "invalid args `k` for command `app_data`: command app_data missing required key k"},
      {"app_data", ArgType::integer, "null",
       "invalid args `k` for command `app_data`: command app_data missing required key k"},
      {"c", ArgType::integer, R"({"k":"5"})",
       "invalid args `k` for command `c`: invalid type: string \"5\", expected i64"},
      {"c", ArgType::integer, R"({"k":5.5})",
       "invalid args `k` for command `c`: invalid type: floating point `5.5`, expected i64"},
      {"c", ArgType::integer, R"({"k":5.0})",
       "invalid args `k` for command `c`: invalid type: floating point `5.0`, expected i64"},
      {"c", ArgType::integer, R"({"k":5e0})",
       "invalid args `k` for command `c`: invalid type: floating point `5.0`, expected i64"},
      {"c", ArgType::integer, R"({"k":null})", "invalid args `k` for command `c`: invalid type: null, expected i64"},
      {"c", ArgType::integer, R"({"k":9223372036854775808})",
       "invalid args `k` for command `c`: invalid value: integer `9223372036854775808`, expected i64"},
      {"c", ArgType::unsigned_integer, R"({"k":-1})",
       "invalid args `k` for command `c`: invalid value: integer `-1`, expected u64"},
      {"c", ArgType::int32, R"({"k":2147483648})",
       "invalid args `k` for command `c`: invalid value: integer `2147483648`, expected i32"},
      {"c", ArgType::int32, R"({"k":-2147483649})",
       "invalid args `k` for command `c`: invalid value: integer `-2147483649`, expected i32"},
      {"c", ArgType::boolean, R"({"k":1})",
       "invalid args `k` for command `c`: invalid type: integer `1`, expected a boolean"},
      {"c", ArgType::string, R"({"k":["a"]})",
       "invalid args `k` for command `c`: invalid type: sequence, expected a string"},
  };
  for (const auto& c : cases) {
    const ArgSpec specs[] = {{"k", c.type}};
    auto args = read_args(c.command, specs, json(c.args));
    ASSERT_FALSE(args) << c.args;
    EXPECT_EQ(args.error(), c.text);
  }
}

// A bytes payload can satisfy neither key, but the error names appId, the first in the row. In the
// second payload appId is valid, so the reader moves on and reports needLaunch.
TEST(ArgReading, BytesPayloadAndFirstFailureWins) {
  const ArgSpec specs[] = {{"appId", ArgType::integer}, {"needLaunch", ArgType::boolean}};
  auto bytes = read_args("download_start", specs, platform::Payload{std::vector<std::uint8_t>{1, 2}});
  ASSERT_FALSE(bytes);
  EXPECT_EQ(bytes.error(),
            "invalid args `appId` for command `download_start`: command download_start expected a value for key "
            "appId but the IPC call used a bytes payload");
  auto second = read_args("download_start", specs, json(R"({"appId":1,"needLaunch":"yes"})"));
  ASSERT_FALSE(second);
  // rfind with position 0 can match only at the start, so this is a prefix test that leaves the
  // rest of the message open.
  EXPECT_EQ(second.error().rfind("invalid args `needLaunch`", 0), 0u);
}

}  // namespace
}  // namespace vemora

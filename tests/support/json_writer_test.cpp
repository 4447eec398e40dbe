/*
 * Compares JSON output character by character. The number and string functions append to a string
 * the caller owns, so every case starts with an empty one, and the writer builds a whole document
 * through chained calls.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/json_writer.h"

namespace vemora {
namespace {

// Whole values keep ".0", so they still read as floating point. Plain digits are used for 1e15 and
// 1e-5, an exponent for 1e16 and 1e-7. JSON has no NaN or infinity, so these become null.
TEST(JsonNumber, ShortestFormWithWholeAndExponentRules) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {3.0, "3.0"},
      {12.5, "12.5"},
      {0.0, "0.0"},
      {-0.5, "-0.5"},
      {0.1, "0.1"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e16"},
      {1.5e16, "1.5e16"},
      {1e-5, "0.00001"},
      {1e-7, "1e-7"},
      {1.25e-7, "1.25e-7"},
      {123456.789, "123456.789"},
      {1.7976931348623157e308, "1.7976931348623157e308"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& c : cases) {
    std::string out;
    append_json_number(out, c.value);
    EXPECT_EQ(out, c.text);
  }
}

// Bytes that are not valid UTF-8 become U+FFFD. A cut-off but well-begun sequence counts once; in
// the surrogate ED A0 80 no byte can begin or continue a valid sequence, so it yields three.
TEST(JsonString, EscapesOnlyWhatTheRulesName) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {std::string("\x01\x1f", 2), R"("\u0001\u001f")"},
      {"a/b", R"("a/b")"},
      {"\xE4\xB8\xAD", "\"\xE4\xB8\xAD\""},
      {"\x7f", "\"\x7f\""},
      {"ab\xFF", "\"ab\xEF\xBF\xBD\""},
      {"\xE4\xB8", "\"\xEF\xBF\xBD\""},                              // truncated sequence: one replacement
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // surrogate
  };
  for (const auto& c : cases) {
    std::string out;
    append_json_string(out, c.in);
    EXPECT_EQ(out, c.out);
  }
}

// Keys given to the writer keep their call order, while those of the parsed value come out sorted:
// "z" was written first but ends last.
TEST(JsonWriter, RecordsAndFreeValues) {
  JsonWriter w;
  w.begin_object()
      .key("a")
      .integer(-1)
      .key("b")
      .value(nlohmann::json::parse(R"({"z":1,"a":[true,null,2.5],"m":{"y":"x","b":1e16}})"))
      .key("c")
      .begin_array()
      .end_array()
      .key("d")
      .number(std::optional<double>{})
      .end_object();
  EXPECT_EQ(w.text(), R"({"a":-1,"b":{"a":[true,null,2.5],"m":{"b":1e16,"y":"x"},"z":1},"c":[],"d":null})");
}

}  // namespace
}  // namespace vemora

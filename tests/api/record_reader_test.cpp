/*
 * Checks how JSON text from the catalogue becomes records and how records become JSON again. The
 * tests feed text to read_json or to the dedicated readers for app records and version checks,
 * then compare either the record written back with to_json or the error text, usually with its
 * line and column. Large tables hold the rules that the records share: duplicate and missing
 * fields, array form, number ranges and nesting. The app record tests build their input from one
 * key list, which therefore has to follow the record's own field order.
 */
#include <gtest/gtest.h>

#include <string>

#include "api/app_data_resp.h"
#include "api/catalogue_client.h"
#include "api/catalogue_records.h"
#include "api/version_check.h"

namespace vemora {
namespace {

using Page = Resp<PageData>;

// Flattens an envelope to code|message|data, so a single string comparison covers all three
// fields. Data is written back as JSON, which shows it in the record's key order and not in that
// of the input.
std::string page_text(const Result<Page>& r) {
  if (!r) return "ERR " + r.error();
  return std::to_string(r->code) + "|" + r->message + "|" + to_json(r->data);
}

// Fields may come in any order, unknown ones are skipped, and names are case-sensitive, so "Code"
// leaves code missing. A record may also be written as an array of its fields in order, with
// exactly as many elements as fields. Columns count the characters read so far: in
// {"code":0,"code":1 the second key ends at column 16, and the duplicate is reported there, before
// its value. A missing field is known only at the closing brace. Skipped values must still be
// valid JSON, as the last case shows.
TEST(ReadResp, TableOfEnvelopes) {
  struct Case {
    std::string body;
    std::string expected;
  } cases[] = {
      {R"({"code":0,"message":"ok","data":{"data":[1],"total":1}})", R"(0|ok|{"data":[1],"total":1})"},
      {R"({"message":"m","data":{"total":2,"data":[]},"code":3})", R"(3|m|{"data":[],"total":2})"},
      {" \t\r\n{ \"code\" : 0 , \"message\" : \"\" , \"data\" : [ [ ] , 0 ] } \n", R"(0||{"data":[],"total":0})"},
      {R"({"code":0,"x":[1,{"y":null}],"message":"","z":null,"data":{"data":[],"total":0,"w":{}}})",
       R"(0||{"data":[],"total":0})"},
      {R"([0,"ok",{"data":[],"total":5}])", R"(0|ok|{"data":[],"total":5})"},
      // Field rules.
      {R"({"code":0,"code":1,"message":"","data":{"data":[],"total":0}})",
       "ERR duplicate field `code` at line 1 column 16"},
      {R"({"message":"","data":{"data":[],"total":0}})", "ERR missing field `code` at line 1 column 43"},
      {R"({"code":0,"data":{"data":[],"total":0}})", "ERR missing field `message` at line 1 column 39"},
      {R"({"code":0,"message":""})", "ERR missing field `data` at line 1 column 23"},
      {R"({"Code":0,"message":"","data":{"data":[],"total":0}})", "ERR missing field `code` at line 1 column 52"},
      // Array form.
      {R"([0,"ok"])", "ERR invalid length 2, expected struct Resp with 3 elements at line 1 column 8"},
      {R"([0,"ok",{"data":[],"total":0},4])", "ERR trailing characters at line 1 column 30"},
      {R"([])", "ERR invalid length 0, expected struct Resp with 3 elements at line 1 column 2"},
      // Types.
      {"null", "ERR invalid type: null, expected struct Resp at line 1 column 4"},
      {R"("x")", "ERR invalid type: string \"x\", expected struct Resp at line 1 column 3"},
      {R"({"code":0.0,"message":"","data":[[],0]})",
       "ERR invalid type: floating point `0.0`, expected i64 at line 1 column 11"},
      {R"({"code":0e0,"message":"","data":[[],0]})",
       "ERR invalid type: floating point `0e0`, expected i64 at line 1 column 11"},
      {R"({"code":"0","message":"","data":[[],0]})",
       "ERR invalid type: string \"0\", expected i64 at line 1 column 11"},
      {R"({"code":null,"message":"","data":[[],0]})", "ERR invalid type: null, expected i64 at line 1 column 12"},
      {R"({"code":9223372036854775808,"message":"","data":[[],0]})",
       "ERR integer `9223372036854775808` out of range, expected i64 at line 1 column 27"},
      {R"({"code":-9223372036854775808,"message":"","data":[[],0]})", R"(-9223372036854775808||{"data":[],"total":0})"},
      {R"({"code":0,"message":null,"data":[[],0]})", "ERR invalid type: null, expected a string at line 1 column 24"},
      {R"({"code":0,"message":"","data":null})",
       "ERR invalid type: null, expected struct PageData at line 1 column 34"},
      {R"({"code":0,"message":"","data":{"data":{},"total":0}})",
       "ERR invalid type: map, expected a sequence at line 1 column 39"},
      // Syntax and trailing text.
      {"", "ERR EOF while parsing a value at line 1 column 0"},
      {"  \n <html><body>502</body></html>", "ERR expected value at line 2 column 2"},
      {R"({"code":0,"message":"","data":[[],0]} x)", "ERR trailing characters at line 1 column 39"},
      {R"({"code":0,"message":"","data":[[],0]}{})", "ERR trailing characters at line 1 column 38"},
      {R"({"code":0,"message":"","data":[[],0])", "ERR EOF while parsing an object at line 1 column 36"},
      {R"({"code":0,"message":"a)", "ERR EOF while parsing a string at line 1 column 22"},
      {R"({"code":01,"message":"","data":[[],0]})", "ERR invalid number at line 1 column 10"},
      {R"({"code":0,"message":"","data":[[],0],})", "ERR trailing comma at line 1 column 38"},
      {R"({"code":0,"message":"\x","data":[[],0]})", "ERR invalid escape at line 1 column 23"},
      {"{\"code\":0,\"message\":\"a\nb\",\"data\":[[],0]}",
       "ERR control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
      {R"({"code":0,"message":"\ud800","data":[[],0]})",
       "ERR lone leading surrogate in hex escape at line 1 column 27"},
      {R"({"code":0,"message":"x","data":[[],0],"extra":[1,2,})", "ERR expected value at line 1 column 52"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(page_text(read_json<Page>(c.body)), c.expected) << c.body;
  }
}

TEST(ReadResp, EscapesAndUnicodeAreResolved) {
  auto r = read_json<Page>(R"({"code":0,"message":"\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00中","data":[[],0]})");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->message, "\"\\/\b\f\n\r\t\xC3\xA9\xF0\x9F\x98\x80\xE4\xB8\xAD");
  auto key = read_json<Page>(R"({"\u0063ode":0,"message":"","data":[[],0]})");
  EXPECT_TRUE(key) << key.error();
}

TEST(ReadResp, InvalidUtf8BodyIsReadWithReplacementCharacters) {
  // The literal is split after \xFF because the following b is also a hex digit and would
  // otherwise be taken into the escape.
  const std::string body =
      "{\"code\":0,\"message\":\"a\xFF"
      "b\",\"data\":[[],0]}";
  // The body goes through decode_body_text first, which replaces the stray byte with U+FFFD (EF BF
  // BD). The reader then gets valid UTF-8, and one bad byte does not cost the whole answer.
  auto r = read_json<Page>(decode_body_text(body));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->message,
            "a\xEF\xBF\xBD"
            "b");
}

TEST(ReadResp, NestingStopsAtOneHundredTwentySevenLevels) {
  // Builds text with exactly this many open brackets at its deepest point. The envelope object,
  // the data array and the list inside it already make three levels, so depth 127 adds 124 pairs.
  // A depth below 3 would give a negative count.
  auto nested = [](int depth) {
    return R"({"code":0,"message":"","data":[[)" + std::string(static_cast<std::size_t>(depth - 3), '[') +
           std::string(static_cast<std::size_t>(depth - 3), ']') + "],0]}";
  };
  EXPECT_TRUE(read_json<Page>(nested(127)));
  auto deep = read_json<Page>(nested(128));
  ASSERT_FALSE(deep);
  // Only the start of the message is compared; the column is left open.
  EXPECT_EQ(deep.error().rfind("recursion limit exceeded at line 1 column ", 0), 0u) << deep.error();
}

// Absent and null children both come back as null, while an empty list stays an empty list, so the
// reader must keep "none" and "empty" apart. The fourth category and its child use the array form,
// which shows that both forms can be mixed in one list and nested.
TEST(ReadCategories, ChildrenAbsentNullEmptyAndNested) {
  const std::string body = R"({"code":0,"message":"","data":[
    {"cate_id":1,"cate_name":"办公","cate_type":0,"cate_version":2,"icon_url":"i","extra":1},
    {"cate_id":2,"cate_name":"b","cate_type":0,"cate_version":0,"icon_url":"","children":null},
    {"cate_id":3,"cate_name":"c","cate_type":0,"cate_version":0,"icon_url":"","children":[]},
    [4,"d",1,1,"u",[[5,"e",1,1,"v",null]]]]})";
  auto r = read_json<Resp<std::vector<Category>>>(body);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(to_json(r->data),
            R"([{"cate_id":1,"cate_name":"办公","cate_type":0,"cate_version":2,"icon_url":"i","children":null},)"
            R"({"cate_id":2,"cate_name":"b","cate_type":0,"cate_version":0,"icon_url":"","children":null},)"
            R"({"cate_id":3,"cate_name":"c","cate_type":0,"cate_version":0,"icon_url":"","children":[]},)"
            R"({"cate_id":4,"cate_name":"d","cate_type":1,"cate_version":1,"icon_url":"u","children":)"
            R"([{"cate_id":5,"cate_name":"e","cate_type":1,"cate_version":1,"icon_url":"v","children":null}]}])");
  // In object form children may be left out, but the array form has no names to tell what is
  // absent, so all 6 elements are needed and 5 are refused.
  auto short_array = read_json<Resp<std::vector<Category>>>(R"({"code":0,"message":"","data":[[4,"d",1,1,"u"]]})");
  ASSERT_FALSE(short_array);
  EXPECT_EQ(short_array.error(), "invalid length 5, expected struct Category with 6 elements at line 1 column 46");
  // A repeated key is an error even when both values are equal.
  auto twice = read_json<Resp<std::vector<Category>>>(R"({"code":0,"message":"","data":[{"cate_id":1,"cate_id":1}]})");
  ASSERT_FALSE(twice);
  EXPECT_EQ(twice.error(), "duplicate field `cate_id` at line 1 column 53");
}

// Applies the envelope's rules to the records carried inside it. An optional field such as a
// component's data may be absent from an object, yet the array form of a component still needs all
// six elements. The entries of cate_data are free JSON, so an object and a bare 3 can stand side
// by side, but the field itself is required.
TEST(ReadRecords, PayloadRecordsByTheSameRules) {
  struct Case {
    std::string name;
    // Already reduced to "ok" or an error, because the cases read different record types and one
    // table needs one type.
    Result<std::string> got;
    std::string expected;
  };
  // Drops the record and keeps only whether reading worked. The reads run while the table is being
  // built, so the loop below merely compares.
  auto as_text = [](auto r) -> Result<std::string> {
    if (!r) return make_error(r.error());
    return std::string("ok");
  };
  Case cases[] = {
      {"suggest number", as_text(read_json<std::vector<SearchSuggestData>>(R"([{"app_id":12}])")),
       "invalid type: integer `12`, expected a string at line 1 column 13"},
      {"suggest array", as_text(read_json<std::vector<SearchSuggestData>>(R"([["12"],{"app_id":"7"}])")), "ok"},
      {"suggest two", as_text(read_json<std::vector<SearchSuggestData>>(R"([["12","x"]])")),
       "trailing characters at line 1 column 7"},
      {"category app", as_text(read_json<CategoryApp>(R"({"cate_data":[{"b":1,"a":2},3]})")), "ok"},
      {"category app missing", as_text(read_json<CategoryApp>(R"({})")),
       "missing field `cate_data` at line 1 column 2"},
      {"search name", as_text(read_json<SearchData>(R"(7)")),
       "invalid type: integer `7`, expected struct SearchData at line 1 column 1"},
      {"component optional data",
       as_text(read_json<Component>(R"({"component_code":"c","component_name":"n","component_subtitle":"s",)"
                                    R"("component_type":"t","component_version":1})")),
       "ok"},
      {"component twice", as_text(read_json<Component>(R"({"component_name":"n","component_name":"n"})")),
       "duplicate field `component_name` at line 1 column 38"},
      {"component array needs six", as_text(read_json<Component>(R"(["c","n","s","t",1])")),
       "invalid length 5, expected struct Component with 6 elements at line 1 column 19"},
      {"version items",
       as_text(read_json<ComponentVersionResp<ComponentVersionRespItem>>(
           R"({"components":[["a",1],{"component_version":2,"component_code":"b","x":[]}]})")),
       "ok"},
      {"version item", as_text(read_json<ComponentVersionResp<ComponentVersionRespItem>>(R"({"components":[["a"]]})")),
       "invalid length 1, expected struct ComponentVersionRespItem with 2 elements at line 1 column 20"},
  };
  for (const auto& c : cases) {
    if (c.expected == "ok") {
      EXPECT_TRUE(c.got) << c.name << ": " << c.got.error();
    } else {
      // ASSERT leaves the test at once, which matters here because the next line asks for an error
      // that a successful result does not have.
      ASSERT_FALSE(c.got) << c.name;
      EXPECT_EQ(c.got.error(), c.expected) << c.name;
    }
  }
}

// Generic values are kept as parsed data and not as source text. Objects come back with sorted
// keys, and of two equal keys the last value wins, so b ends as 3; in a typed record the same
// repetition would be an error. Whole numbers stay exact from the smallest signed to the largest
// unsigned 64-bit value.
TEST(ReadRecords, GenericValuesSortKeysKeepLastAndExactNumbers) {
  auto r = read_json<CategoryApp>(R"({"cate_data":[{"b":1,"a":2,"b":3},18446744073709551615,-9223372036854775808,)"
                                  R"(1e400000000000,0.1,1e-400,-0,{"z":{"y":[true,false,null]}}]})");
  EXPECT_FALSE(r);  // 1e400000000000 is out of range
  // Without the oversized number the list is readable. 1e-400 is too small for a double and
  // becomes 0.0, and 2.5E3 is written as 2500.0, so a floating-point value keeps its decimal
  // point.
  auto ok = read_json<CategoryApp>(R"({"cate_data":[{"b":1,"a":2,"b":3},18446744073709551615,-9223372036854775808,)"
                                   R"(0.1,1e-400,2.5E3,{"z":{"y":[true,false,null,"\u00e9"]}}]})");
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(
      to_json(ok->cate_data),
      R"([{"a":2,"b":3},18446744073709551615,-9223372036854775808,0.1,0.0,2500.0,{"z":{"y":[true,false,null,"é"]}}])");
}

// Out of a double's range, a number is zero only when its true value is below
// the smallest double; every overflow is an error, however the text starts.
TEST(ReadRecords, NumbersBeyondADoubleByTrueMagnitude) {
  // A negative exponent does not make a number small, nor does a leading "0." keep it in range.
  // These two texts need the digits and the exponent taken together: 400 zeros minus 10 still
  // overflows.
  const std::string thousand_digits_e_minus_10 = "1" + std::string(400, '0') + "e-10";  // 1e390
  const std::string tiny_with_many_digits = "0." + std::string(400, '0') + "5e-10";     // 5e-411
  struct Case {
    std::string number;
    std::string expected;  // the list as written back, or the error text
  } cases[] = {
      {"1e-400", "[0.0]"},
      {"-1e-400", "[-0.0]"},
      {"0.0000001e-400", "[0.0]"},
      {tiny_with_many_digits, "[0.0]"},
      {"1e-310", "[1e-310]"},  // a subnormal reads as itself
      {"1000e-310", "[1e-307]"},
      {"1e400", "ERR number out of range at line 1 column 19"},
      {"0.5e400", "ERR number out of range at line 1 column 21"},
      {"-0.9e310", "ERR number out of range at line 1 column 22"},
      {"0.001e312", "ERR number out of range at line 1 column 23"},
      {thousand_digits_e_minus_10, "ERR number out of range at line 1 column 419"},
  };
  for (const auto& c : cases) {
    // The text before the number is 14 characters long, so an error at the number's end has column
    // 14 plus its length: 1e400 gives 19, and the 405 characters of the long one give 419.
    auto r = read_json<CategoryApp>(R"({"cate_data":[)" + c.number + "]}");
    EXPECT_EQ(r ? to_json(r->cate_data) : "ERR " + r.error(), c.expected) << c.number;
  }
}

// ---- AppDataResp -------------------------------------------------------------

const char* kKeys[] = {"app_id",
                       "app_type",
                       "pkg_name",
                       "app_name",
                       "version_name",
                       "version_code",
                       "video_url",
                       "app_url",
                       "icon",
                       "size",
                       "cate_id",
                       "cate_name",
                       "parent_cate_id",
                       "developer",
                       "icp_number",
                       "privacy_agreement",
                       "ext_info",
                       "permissions",
                       "md5",
                       "description",
                       "changelog",
                       "status",
                       "editor_intro",
                       "editor_score",
                       "average_rating",
                       "rating_count",
                       "download_count",
                       "booking_count",
                       "app_publish_time",
                       "app_update_time",
                       "is_booking",
                       "suitable_age",
                       "tag_ids",
                       "operator",
                       "supported_os",
                       "language",
                       "created_at",
                       "updated_at",
                       "snapshots",
                       "tags",
                       "filename",
                       "exec_param"};

// Lists the fields that hold a 64-bit integer. A new integer field has to be added here as well,
// or member() will give it a string and the generated record will no longer read.
bool is_integer_key(const std::string& k) {
  for (const char* i : {"app_id", "app_type", "size", "cate_id", "parent_cate_id", "status", "rating_count",
                        "download_count", "booking_count", "app_publish_time", "app_update_time", "is_booking",
                        "suitable_age", "created_at", "updated_at"}) {
    if (k == i) return true;
  }
  return false;
}
// These fields take any JSON value, null included.
bool is_json_key(const std::string& k) { return k == "ext_info" || k == "snapshots" || k == "tags"; }

// Makes one "key":value pair. The override is raw JSON, so a string needs its own quotes: 4.5 is a
// number and "4.5" in quotes is text. An empty override selects a default by field type, for
// example "md5":"t-md5", so strings can be told apart by field.
std::string member(const std::string& k, const std::string& override_value = "") {
  std::string v = override_value;
  if (v.empty()) v = is_integer_key(k) ? "7" : is_json_key(k) ? R"({"b":1,"a":[2]})" : "\"t-" + k + "\"";
  return "\"" + k + "\":" + v;
}

// All 42 members; `skip` leaves one out, `swap` replaces one value.
std::string record_text(bool reverse = false, const std::string& skip = "", const std::string& key = "",
                        const std::string& value = "", const std::string& extra = "") {
  std::vector<std::string> members;
  for (const char* k : kKeys) {
    if (k == skip) continue;
    // Only the member named by key gets the given value; the others pass an empty text and so keep
    // their defaults.
    members.push_back(member(k, k == key ? value : ""));
  }
  if (reverse) std::reverse(members.begin(), members.end());
  std::string out = "{";
  for (std::size_t i = 0; i < members.size(); ++i) out += (i ? "," : "") + members[i];
  // The additional text is inserted unchanged before the closing brace, so it must begin with a
  // comma. It can add unknown members or repeat a known one.
  return out + extra + "}";
}

// Input order must not influence the output: the same members forwards with two unknown ones
// added, and backwards without them, have to give identical text.
TEST(AppDataResp, WritesFortyTwoKeysInOrder) {
  auto forward = read_app_data_resp(record_text(false, "", "", "", R"(,"more":[1],"other":{"x":null})"));
  ASSERT_TRUE(forward) << forward.error();
  auto reversed = read_app_data_resp(record_text(true));
  ASSERT_TRUE(reversed) << reversed.error();
  EXPECT_EQ(to_json(*forward), to_json(*reversed));
  // Unknown keys dropped; generic objects come back with sorted keys.
  std::string expected = record_text();
  const std::string from = R"({"b":1,"a":[2]})", to = R"({"a":[2],"b":1})";
  // Rewrites the sample object in all three free JSON members to its sorted form. The loop ends
  // because the replacement does not contain the text searched for.
  for (std::size_t at; (at = expected.find(from)) != std::string::npos;) expected.replace(at, from.size(), to);
  // Compares the whole text, so key order, values and the absence of the unknown members are
  // checked together.
  EXPECT_EQ(to_json(*forward), expected);
  // The member carries an underscore because operator is a C++ keyword; the JSON key stays
  // "operator".
  EXPECT_EQ(forward->operator_, "t-operator");
}

// Each case changes one thing in a complete record. There is no conversion between types:
// editor_score looks numeric but is text, so 4.5 is refused and "4.5" accepted, while size refuses
// "5", true and 1.0. Null is accepted for ext_info but not for a text field. The largest signed
// 64-bit value fits and the next one does not.
TEST(AppDataResp, FieldRules) {
  struct Case {
    std::string text;
    std::string error_start;  // empty: reads
  } cases[] = {
      {record_text(false, "", "editor_score", "4.5"), "invalid type: floating point `4.5`, expected a string"},
      {record_text(false, "", "editor_score", "\"4.5\""), ""},
      {record_text(false, "", "video_url", "null"), "invalid type: null, expected a string"},
      {record_text(false, "", "ext_info", "null"), ""},
      {record_text(false, "", "size", "1.0"), "invalid type: floating point `1.0`, expected i64"},
      {record_text(false, "", "size", "9223372036854775807"), ""},
      {record_text(false, "", "size", "9223372036854775808"), "integer `9223372036854775808` out of range"},
      {record_text(false, "", "size", "\"5\""), "invalid type: string \"5\", expected i64"},
      {record_text(false, "", "size", "true"), "invalid type: boolean `true`, expected i64"},
      {record_text(false, "", "size", "[]"), "invalid type: sequence, expected i64"},
      {record_text(false, "exec_param"), "missing field `exec_param`"},
      {record_text(false, "", "", "", R"(,"app_id":1)"), "duplicate field `app_id`"},
      {"null", "invalid type: null, expected struct AppDataResp"},
      {record_text() + " x", "trailing characters"},
      {"[1,2]", "invalid length 2, expected struct AppDataResp with 42 elements"},
  };
  for (const auto& c : cases) {
    auto r = read_app_data_resp(c.text);
    if (c.error_start.empty()) {
      EXPECT_TRUE(r) << c.text << "\n" << r.error();
    } else {
      ASSERT_FALSE(r) << c.text;
      // rfind from position 0 is a test for a prefix. The exact column depends on the generated
      // text before the changed member, so only the presence of a position is checked after it.
      EXPECT_EQ(r.error().rfind(c.error_start, 0), 0u) << r.error();
      EXPECT_NE(r.error().find(" at line 1 column "), std::string::npos) << r.error();
    }
  }
}

// In array form a value is matched to its field by position alone, so reading this correctly
// confirms that kKeys stands in the record's field order.
TEST(AppDataResp, ArrayFormAndDefaultRecord) {
  auto record = read_app_data_resp(record_text());
  ASSERT_TRUE(record);
  // The array form of the same values.
  std::string array = "[";
  // The bound is the number of keys in kKeys and has to change with it.
  for (std::size_t i = 0; i < 42; ++i) {
    const std::string k = kKeys[i];
    if (i > 0) array += ',';
    // Cuts off the key, its two quotes and the colon, hence 3 more than the key's length. For md5
    // that is 6 characters, which leaves "t-md5" with its quotes.
    array += member(k).substr(k.size() + 3);
  }
  auto from_array = read_app_data_resp(array + "]");
  ASSERT_TRUE(from_array) << from_array.error();
  EXPECT_EQ(to_json(*from_array), to_json(*record));
  // A 43rd element is reported as trailing characters and not as a wrong length, unlike an array
  // that is too short.
  auto too_long = read_app_data_resp(array + ",1]");
  ASSERT_FALSE(too_long);
  EXPECT_EQ(too_long.error().rfind("trailing characters", 0), 0u);

  // The default record has 0 for integers, empty text for strings and null for the free JSON
  // fields. Its beginning, its end and ext_info are compared, which also shows that empty fields
  // are written and not left out.
  const std::string d = to_json(default_app_data_resp());
  EXPECT_EQ(d.rfind(R"({"app_id":0,"app_type":0,"pkg_name":"",)", 0), 0u) << d;
  EXPECT_NE(d.find(R"("ext_info":null)"), std::string::npos);
  EXPECT_NE(d.find(R"("snapshots":null,"tags":null,"filename":"","exec_param":""})"), std::string::npos);
}

// ---- version check -------------------------------------------------------------

TEST(VersionCheck, RequestBodyAndAnswer) {
  EXPECT_EQ(to_json(VersionCheckItem{"k", "名", "1.0", ""}),
            R"({"key":"k","display_name":"名","display_version":"1.0","publisher":""})");
  // The body is an object keyed by each item's key, so two items with key a collapse into one
  // entry. The later item replaces the earlier one, which is why y and q remain.
  EXPECT_EQ(version_check_body({{"a", "x", "1", "p"}, {"a", "y", "2", "q"}}),
            R"({"a":{"key":"a","display_name":"y","display_version":"2","publisher":"q"}})");

  // The answer maps keys to updates. Within an entry only has_update is required; the other three
  // fields may be absent or null, but in array form all four must be there. A repeated map key is
  // accepted, unlike a repeated field of a record. The data itself must be an object: {} is an
  // empty answer, while null and [] are errors.
  struct Case {
    std::string data;
    std::string expected;  // "ok:N" entries or the error's start
  } cases[] = {
      {R"({"a":{"has_update":false}})", "ok:1"},
      {R"({"a":{"app_id":null,"current_version":null,"latest_version":null,"has_update":true,"note":"x"}})", "ok:1"},
      {R"({"a":[1,"1","2",true],"b":[null,null,null,false]})", "ok:2"},
      {R"({"a":{"has_update":false},"a":{"has_update":true}})", "ok:1"},
      {R"({})", "ok:0"},
      {R"({"a":{"app_id":"12","has_update":true}})", "invalid type: string \"12\", expected i64"},
      {R"({"a":{"app_id":12}})", "missing field `has_update`"},
      {R"({"a":{"has_update":1}})", "invalid type: integer `1`, expected a boolean"},
      {R"({"a":[1,"1","2"]})", "invalid length 3, expected struct AppUpdateDataResp with 4 elements"},
      {R"({"a":[1,"1","2",true,5]})", "trailing characters"},
      {R"(null)", "invalid type: null, expected a map"},
      {R"([])", "invalid type: sequence, expected a map"},
  };
  for (const auto& c : cases) {
    // Wraps the case's data in a successful envelope, so that only the data decides the result.
    auto r = read_version_check_answer(R"({"code":0,"message":"","data":)" + c.data + "}");
    if (c.expected.rfind("ok:", 0) == 0) {
      ASSERT_TRUE(r) << c.data << " " << r.error();
      // Compares the entry count with the text after "ok:", so "ok:2" expects two entries.
      EXPECT_EQ(std::to_string(r->data.size()), c.expected.substr(3)) << c.data;
    } else {
      ASSERT_FALSE(r) << c.data;
      EXPECT_EQ(r.error().rfind(c.expected, 0), 0u) << r.error();
    }
  }
  // When a key is repeated the second entry takes the first one's place: has_update changes from
  // false to true and app_id is 3. The version field that neither entry names stays without a
  // value instead of becoming empty text.
  auto later = read_version_check_answer(
      R"({"code":0,"message":"","data":{"a":{"has_update":false},"a":{"app_id":3,"has_update":true}}})");
  ASSERT_TRUE(later);
  EXPECT_EQ(later->data.at("a").app_id, 3);
  EXPECT_TRUE(later->data.at("a").has_update);
  EXPECT_FALSE(later->data.at("a").current_version.has_value());
}

}  // namespace
}  // namespace vemora

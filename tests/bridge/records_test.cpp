/*
 * Fixes the exact JSON text that to_json writes for the bridge's records and replies. Whole
 * strings are compared in most cases, so member order, escaping, number forms and the treatment of
 * absent values are all part of what must not change.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "bridge/records.h"

namespace vemora {
namespace {

TEST(Records, DownloadRecordMembersInOrder) {
  DownloadRecord r;
  // Fields left unset here appear in the expected text as 0 or "", so the record's defaults are
  // checked too. The quote and newline must be escaped while the Chinese character passes through
  // unchanged, and the size is the unsigned 64-bit maximum, which a signed or floating conversion
  // would spoil.
  r.app_id = -7;
  r.app_name = "a\"b\n中";
  r.status = 1;
  r.size = 18446744073709551615ULL;
  r.remaining_time = 12.5;
  EXPECT_EQ(to_json(r),
            "{\"app_id\":-7,\"app_name\":\"a\\\"b\\n中\",\"description\":\"\",\"icon\":\"\",\"status\":1,"
            "\"size\":18446744073709551615,\"downloaded\":0,\"remaining_time\":12.5,\"speed\":0,\"error\":\"\","
            "\"completed_at\":0,\"install_status\":0,\"install_program\":\"\",\"app_version_name\":\"\"}");
}

// JSON has no NaN or infinity, so both are written as null, just like an absent value. A whole
// number keeps its fraction: 3.0, not 3.
TEST(Records, RemainingTimeForms) {
  struct Case {
    std::optional<double> value;
    const char* text;
  } cases[] = {{std::nullopt, "null"},
               {std::numeric_limits<double>::quiet_NaN(), "null"},
               {std::numeric_limits<double>::infinity(), "null"},
               {3.0, "3.0"},
               {12.5, "12.5"}};
  for (const auto& c : cases) {
    DownloadRecord r;
    r.remaining_time = c.value;
    const std::string json = to_json(r);
    // The trailing comma closes the match; without it, "12.5" would also be found in "12.55".
    EXPECT_NE(json.find(std::string("\"remaining_time\":") + c.text + ","), std::string::npos) << json;
  }
}

TEST(Records, ProgramRecordWithAndWithoutUpdate) {
  ProgramRecord p{"n", "1.0", "", "2024-01-02", "pub", 1024, std::nullopt};
  EXPECT_EQ(
      to_json(p),
      R"({"name":"n","version":"1.0","icon":"","install_date":"2024-01-02","publisher":"pub","estimate_size":1024,"update":null})");
  p.update = UpdateInfo{5, "d", "4.5", 10, 20, "2.0"};
  EXPECT_EQ(
      to_json(std::vector<ProgramRecord>{p}),
      R"([{"name":"n","version":"1.0","icon":"","install_date":"2024-01-02","publisher":"pub","estimate_size":1024,)"
      R"("update":{"app_id":5,"desc":"d","star":"4.5","size":10,"updated_at":20,"version":"2.0"}}])");
  EXPECT_EQ(to_json(std::vector<ProgramRecord>{}), "[]");
}

TEST(Records, ComponentVersionAndCommandReplies) {
  // The last field already holds JSON text and is inserted as it stands, with "a" still before
  // "b"; quoting it would turn the array into a string.
  ComponentRecord c{"id", "code", "name", "sub", "type", 3, R"([{"a":2,"b":1}])"};
  EXPECT_EQ(
      to_json(c),
      R"({"id":"id","component_code":"code","component_name":"name","component_subtitle":"sub","component_type":"type","component_version":3,"component_data":[{"a":2,"b":1}]})");
  EXPECT_EQ(to_json(VersionReply{"V1.0.2.0"}), R"({"version":"V1.0.2.0"})");
  // An absent data member gives null, while a present false gives false, so the two must not be
  // merged.
  EXPECT_EQ(to_json(CommandReply{0, "", std::nullopt}), R"({"code":0,"msg":"","data":null})");
  EXPECT_EQ(to_json(CommandReply{1, "x", false}), R"({"code":1,"msg":"x","data":false})");
}

}  // namespace
}  // namespace vemora

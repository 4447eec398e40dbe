#include <gtest/gtest.h>

#include "support/log.h"

namespace vemora {
namespace {

TEST(Timestamp, FieldOfTenRightAligned) {
  struct Case {
    std::uint64_t millis;
    const char* text;
  } cases[] = {
      {0, "[         0]"},
      {123, "[       123]"},
      {1234567890, "[1234567890]"},
      {1734567890123, "[1734567890123]"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_timestamp_for(c.millis), c.text) << c.millis;
}

TEST(Timestamp, FiletimeConversion) {
  EXPECT_EQ(filetime_to_unix_millis(0), 0u);
  EXPECT_EQ(filetime_to_unix_millis(kUnixEpochFiletime - 1), 0u);
  EXPECT_EQ(filetime_to_unix_millis(kUnixEpochFiletime), 0u);
  // 1.5 s and 9999 ticks (just under a millisecond) after the epoch.
  EXPECT_EQ(filetime_to_unix_millis(kUnixEpochFiletime + 15000000 + 9999), 1500u);
}

TEST(Timestamp, NowHasThirteenDigits) {
  const std::string now = format_timestamp();
  ASSERT_EQ(now.size(), 15u);
  EXPECT_EQ(now.front(), '[');
  EXPECT_EQ(now.back(), ']');
}

TEST(DebugLog, NulMessageBecomesEmpty) {
  EXPECT_EQ(debug_log_text(std::string_view("a\0b", 3)), "");
  const std::string line = debug_log_text("hello");
  EXPECT_EQ(line.substr(15), " hello\n");
}

TEST(LogLine, NulMessageReachesStandardOutputWhole) {
  testing::internal::CaptureStdout();
  log_line(std::string_view("a\0b", 3));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.substr(15), std::string(" a\0b\n", 5));
}

// The plain line is what scripts read: the message and a newline, nothing
// else, in the order the lines were written.
TEST(PrintLine, MessageAndNewlineOnly) {
  testing::internal::CaptureStdout();
  print_line("program_update emitted");
  print_line("");
  print_line("获取程序列表失败：HKLM 5");
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "program_update emitted\n\n获取程序列表失败：HKLM 5\n");
}

}  // namespace
}  // namespace vemora

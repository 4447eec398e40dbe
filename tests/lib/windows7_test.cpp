#include <gtest/gtest.h>

#include "lib/windows7.h"
#include "platform/os_version.h"

namespace vemora {
namespace {

TEST(Windows7, VersionTexts) {
  struct Case {
    const char* text;
    bool windows7;
  } cases[] = {{"6.1.7601", true}, {"6.1", true}, {"6.2.9200", false}, {"10.0.19045", false},
               {"6.", false},      {"", false},   {"6.18.2", true},    {"Linux 6.1.0", false}};
  for (const auto& c : cases) EXPECT_EQ(is_windows_7_version(c.text), c.windows7) << c.text;
}

TEST(Windows7, ThisSystemNeverPasses) {
  // The version text carries the OS name, so Linux 6.1 kernels do not pass.
  EXPECT_FALSE(is_windows_7()) << platform::os_version_text();
}

}  // namespace
}  // namespace vemora

#include <gtest/gtest.h>

#include "bridge/app_version.h"

namespace vemora {
namespace {

// The application version is written once per process: this case passes only
// as the first to write it (CTest runs each case in a process of its own).
TEST(AppVersion, DefaultThenFirstWriteWins) {
  EXPECT_EQ(get_app_version(), "1.0.0");
  set_app_version("1.0.2");
  set_app_version("2.0.0");
  EXPECT_EQ(get_app_version(), "1.0.2");
}

}  // namespace
}  // namespace vemora

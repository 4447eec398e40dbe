// The program key and the default record.
#include <gtest/gtest.h>

#include "utils/program/program_info.h"

namespace vemora {
namespace {

TEST(ProgramKey, NameAndVersionRunTogether) {
  ProgramInfo a, b, empty;
  a.display_name = "App 1";
  a.display_version = "2.0";
  b.display_name = "App 12";
  b.display_version = ".0";
  // Name and version are joined without a separator: "App 1" + "2.0" and "App 12" + ".0" both give
  // "App 12.0", so such programs share one key and cache file.
  EXPECT_EQ(program_key_md5(a), program_key_md5(b));
  EXPECT_EQ(program_key_md5(empty), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(default_program_info(), ProgramInfo{});
  EXPECT_EQ(default_program_info().icon_source, 0);
}

}  // namespace
}  // namespace vemora

// The install date from the registry's text or the key's own date.
#include <ctime>
#include <string>

#include <gtest/gtest.h>

#include "scoped_env.h"
#include "utils/program/install_date.h"

namespace vemora {
namespace {

// Turns registry text of eight bytes into a dashed date, and epoch seconds into a local one. The
// eight are bytes, not characters, cut after the fourth and sixth: a cut inside é gives an empty
// date. The year must read as a non-zero number, but month and day are not checked, so "ab" passes
// as a day.
TEST(InstallDate, EightDigitsBecomeADateShortOrDashedTextsTheKeyDate) {
  const std::string key = "2023-05-06";
  struct Case {
    std::string text;
    std::string date;
  } cases[] = {
      {"20240131", "2024-01-31"},
      {"2024", key},
      {"", key},
      {"2024-01-31", key},
      {"31/01/2024", ""},
      {"00001231", ""},
      {"abcd1231", ""},
      {"+1231231", "+123-12-31"},
      {"2024013", key},
      {"202401311", key},
      {"2024\xC3\xA9"
       "ab",
       "2024-\xC3\xA9-ab"},
      {"2024a\xC3\xA9"
       "b",
       ""},
      {"20\xC3\xA9"
       "0101",
       ""},
  };
  for (const Case& c : cases) EXPECT_EQ(install_date_from(c.text, key), c.date) << c.text;
}

// 1706745599 is 23:59:59 UTC on 31 January, which is already 07:59:59 on 1 February in Shanghai.
TEST(InstallDate, KeyDateIsTheLocalCalendarDate) {
  {
    // Lives in an inner block so that TZ is restored before the last tzset reads it.
    test::ScopedEnv env;
    env.set("TZ", "UTC");
    tzset();
    EXPECT_EQ(local_date_of(0), "1970-01-01");
    EXPECT_EQ(local_date_of(1706745599), "2024-01-31");
    env.set("TZ", "Asia/Shanghai");
    tzset();
    EXPECT_EQ(local_date_of(1706745599), "2024-02-01");
  }
  tzset();  // the process's own zone again
}

}  // namespace
}  // namespace vemora

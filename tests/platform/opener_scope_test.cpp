// What the pages' own opener accepts: web and mail links, and nothing that
// only carries such a link further into its text.
#include "platform/opener_scope.h"

#include <gtest/gtest.h>

namespace vemora::platform {
namespace {

TEST(OpenerScope, OnlyWebAndMailLinksFromTheirFirstCharacter) {
  const std::pair<const char*, bool> cases[] = {
      {"https://example.com/a?b=c#d", true},
      {"http://127.0.0.1:8080/", true},
      {"mailto:someone@example.com", true},
      {"tel:+861012345678", true},
      {"file:///etc/passwd", false},
      {"file:///etc/passwd#http://x", false},
      {"javascript:alert(1)//https://example.com", false},
      {"vemora-store:open?next=https://example.com", false},
      {"/tmp/x?mailto:someone@example.com", false},
      {" https://example.com", false},
      {"\thttp://example.com", false},
      {"HTTPS://example.com", false},
      {"Mailto:someone@example.com", false},
      {"", false},
  };
  for (const auto& [url, allowed] : cases) EXPECT_EQ(opener_allows(url), allowed) << '"' << url << '"';
}

}  // namespace
}  // namespace vemora::platform

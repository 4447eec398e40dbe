/*
 * Runs the URI helpers over tables of literal addresses and compares their results exactly. Two of
 * the helpers cut text out of a URI, and the third decides whether a URI belongs to the local
 * origin. The embedded-asset function is defined here as a fixed 404, so no real assets are
 * needed.
 */
#include <gtest/gtest.h>

#include "platform/webkit.scheme.h"

namespace vemora {
// The scheme module answers the local origin from the embedded assets; these
// tests use only its URI helpers.
platform::SchemeResponse serve_embedded_asset(std::string_view) { return {404, {}, {}}; }
}  // namespace vemora

namespace vemora::platform {
namespace {

TEST(SchemeUri, PathAndQueryKeepTheRemoteAddressWhole) {
  struct Case {
    const char* uri;
    const char* path_and_query;
    const char* path;
  } cases[] = {
      {.uri = "app://localhost/https://img.example.com/a/b.png?x=1&y=2",
       .path_and_query = "/https://img.example.com/a/b.png?x=1&y=2",
       .path = "/https://img.example.com/a/b.png"},
      {.uri = "app://localhost/", .path_and_query = "/", .path = "/"},
      {.uri = "app://localhost", .path_and_query = "/", .path = "/"},
      {.uri = "app://localhost?only=query", .path_and_query = "/?only=query", .path = "/"},
      {.uri = "vemora://localhost/start/index.html#top",
       .path_and_query = "/start/index.html",
       .path = "/start/index.html"},
      {.uri = "vemora://localhost/detail/5?tab=1#x", .path_and_query = "/detail/5?tab=1", .path = "/detail/5"},
      {.uri = "vemora://localhost/%E6%BE%84", .path_and_query = "/%E6%BE%84", .path = "/%E6%BE%84"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(path_and_query_of(c.uri), c.path_and_query) << c.uri;
    EXPECT_EQ(path_of(c.uri), c.path) << c.uri;
  }
}

TEST(SchemeUri, LocalOriginIsExactlyOurs) {
  struct Case {
    const char* uri;
    bool local;
  } cases[] = {
      {"vemora://localhost/", true},        {"vemora://localhost", true},
      {"vemora://localhost/setting", true}, {"vemora://localhost.evil.example/", false},
      {"vemora://localhostx/", false},      {"https://localhost/", false},
      {"app://localhost/", false},          {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_local_origin_uri(c.uri), c.local) << c.uri;
}

}  // namespace
}  // namespace vemora::platform

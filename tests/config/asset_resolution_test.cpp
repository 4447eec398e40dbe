/*
 * Follows a request path through the asset lookup to the finished response. The path is turned
 * into a chain of candidate keys, the first key with a usable table entry wins, and the answer
 * carries that file's decompressed bytes and content type. The chain ends at "/index.html", so a
 * path that matches nothing else still gets the store page. Most cases share the fixture table;
 * those for damaged or missing entries use tables of their own.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/asset_resolution.h"
#include "config/fixture_table.h"

namespace vemora {
namespace {

// Names are compared with exact case and the first match wins. An absent header gives an empty
// string, which fails the comparisons below instead of stopping the test.
std::string header_value(const platform::SchemeResponse& response, std::string_view name) {
  for (const auto& [key, value] : response.headers) {
    if (key == name) return value;
  }
  return {};
}

// Matching is case-sensitive, and trailing slashes are dropped before escapes are decoded. So
// "/start/" becomes "/start" and reaches the folder page, while "/start%2F" has nothing to trim,
// decodes to "/start/", matches no key and falls back to the store page.
TEST(AssetResolution, RequestPathsFindTheirFiles) {
  struct Case {
    const char* request;
    const char* key;
  } cases[] = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/index.html", "/index.html"},
      {"/setting", "/index.html"},  // a route: the store page
      {"/detail/5", "/index.html"},
      {"/x/y", "/index.html"},
      {"/start/", "/start/index.html"},  // folder page
      {"/start", "/start/index.html"},
      {"/start/index.html", "/start/index.html"},
      {"/start/lottie.json", "/start/lottie.json"},
      {"/about", "/about.html"},  // ".html" appended
      {"/about/", "/about.html"},
      {"/Start/index.html", "/index.html"},  // case differs: not the splash page
      {"/assets/INDEX-Fx1.js", "/index.html"},
      {"/assets/missing.js", "/index.html"},  // a missing module gets the store page
      {"/assets/index-Fx1.js", "/assets/index-Fx1.js"},
      {"/assets/pic%20%E5%9B%BE.txt", "/assets/pic \xE5\x9B\xBE.txt"},
      {"/assets/index-Fx1%2ejs", "/assets/index-Fx1.js"},
      {"/assets/%zz", "/index.html"},  // malformed escape kept as text
      {"/start%2F", "/index.html"},    // the slash is trimmed before decoding
      {"/index.html//", "/index.html"},
  };
  for (const auto& c : cases) {
    const auto asset = resolve_asset(fixture_asset_table(), c.request);
    ASSERT_TRUE(asset.has_value()) << c.request;
    EXPECT_EQ(asset->key, c.key) << c.request;
  }
}

// The order decides which file wins when several exist: the path itself, then with ".html", then
// as a folder, then the store page. "/" is replaced by "/index.html" before the chain is built, so
// that key stands both first and last; the duplicate is expected.
TEST(AssetResolution, TriesTheKeysInChainOrder) {
  struct Case {
    const char* request;
    std::vector<std::string> keys;
  } cases[] = {
      {"/detail/5", {"/detail/5", "/detail/5.html", "/detail/5/index.html", "/index.html"}},
      {"/", {"/index.html", "/index.html.html", "/index.html/index.html", "/index.html"}},
      {"/start/", {"/start", "/start.html", "/start/index.html", "/index.html"}},
      {"/a%2Fb/", {"/a/b", "/a/b.html", "/a/b/index.html", "/index.html"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(candidate_asset_keys(c.request), c.keys) << c.request;
  }
}

// An escape needs two hex digits after the percent sign; otherwise the sign is kept and reading
// goes on with the next character. In "%%41" the first sign stays and "%41" becomes "A", giving
// "%A".
TEST(PercentDecode, DecodesOnlyWellFormedEscapes) {
  struct Case {
    const char* in;
    std::string out;
  } cases[] = {
      {"a%20b", "a b"},
      {"%41%62", "Ab"},
      {"%", "%"},
      {"%4", "%4"},
      {"%4g", "%4g"},
      {"%%41", "%A"},
      {"100%", "100%"},
      {"%00", std::string(1, '\0')},
      {"%E5%9B%BE", "\xE5\x9B\xBE"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(percent_decode(c.in), c.out) << c.in;
  }
}

// A table whose "/about.html" is damaged: the chain goes on as if it were absent.
TEST(AssetResolution, DamagedEntryCountsAsAbsent) {
  const auto& fixture = fixture_asset_table();
  // The fixture's stored bytes are borrowed for the small table below, so its good entries are
  // known to decompress.
  const AssetEntry* splash = find_asset_entry(fixture, "/start/index.html");
  const AssetEntry* store = find_asset_entry(fixture, "/index.html");
  ASSERT_NE(splash, nullptr);
  ASSERT_NE(store, nullptr);
  static constexpr std::uint8_t kGarbage[] = {0xff, 0xff, 0xff, 0xff};
  // For "/about" the exact key is absent, "/about.html" is present but cannot be unpacked, and
  // "/about/index.html" is taken before the store page is reached.
  const AssetEntry entries[] = {
      {"/about.html", kGarbage, sizeof kGarbage},
      {"/about/index.html", splash->data, splash->length},
      {"/index.html", store->data, store->length},
  };
  const AssetTable table{entries};
  const auto about = resolve_asset(table, "/about");
  ASSERT_TRUE(about.has_value());
  EXPECT_EQ(about->key, "/about/index.html");

  // With the last key of the chain damaged too, nothing is left to fall back on and the result is
  // empty.
  const AssetEntry only_damaged[] = {{"/index.html", kGarbage, sizeof kGarbage}};
  EXPECT_FALSE(resolve_asset(AssetTable{only_damaged}, "/").has_value());
}

// The type follows the key that was found, not the one requested. A missing script is therefore
// labelled text/html, and the status is still 200, so the status alone does not reveal a fallback.
TEST(AssetAnswer, CarriesTheContentTypeOfWhatWasServed) {
  struct Case {
    const char* request;
    const char* type;
  } cases[] = {
      {"/", "text/html"},
      {"/index.html", "text/html"},
      {"/setting", "text/html"},
      {"/start/index.html", "text/html"},
      {"/start/", "text/html"},
      {"/start/lottie.json", "application/json"},
      {"/assets/index-Fx1.js", "text/javascript"},
      {"/assets/index-Fx1.css", "text/css"},
      {"/assets/logo-Ab.png", "image/png"},
      {"/assets/missing.js", "text/html"},  // the store page, which the module loader refuses
      {"/assets/notes.txt", "text/plain"},
      {"/assets/empty.js", "text/javascript"},
  };
  for (const auto& c : cases) {
    const auto response = answer_asset_request(fixture_asset_table(), c.request);
    EXPECT_EQ(response.status, 200) << c.request;
    EXPECT_EQ(header_value(response, "Content-Type"), c.type) << c.request;
  }
}

TEST(AssetAnswer, BodyIsTheDecompressedFile) {
  const auto response = answer_asset_request(fixture_asset_table(), "/start/lottie.json");
  const std::string body(response.body.begin(), response.body.end());
  // The file's final newline is part of the comparison, so the body must be complete to the last
  // byte.
  EXPECT_EQ(body, "{\"v\":\"5.12.2\",\"fr\":30,\"ip\":0,\"op\":90,\"w\":2048,\"h\":1360}\n");
}

TEST(AssetAnswer, NothingResolvingIsNotFound) {
  // Without entries even the store page is missing, which is how a 404 arises; it still carries a
  // plain-text body.
  const AssetTable empty{};
  const auto response = answer_asset_request(empty, "/index.html");
  EXPECT_EQ(response.status, 404);
  EXPECT_EQ(header_value(response, "Content-Type"), "text/plain");
  EXPECT_FALSE(response.body.empty());
}

}  // namespace
}  // namespace vemora

/*
 * Requests paths from the table built into the program and checks status, content type and body.
 * Fixed pages are asked for by name, while the hashed module's path is first read out of the
 * served main page.
 */
#include <gtest/gtest.h>

#include <string>

#include "config/embedded_assets.h"

namespace vemora {
namespace {

// Gives an empty string when the header is absent, so the comparison fails with a readable
// message.
std::string content_type(const platform::SchemeResponse& response) {
  for (const auto& [key, value] : response.headers) {
    if (key == "Content-Type") return value;
  }
  return {};
}

std::string body_text(const platform::SchemeResponse& response) { return {response.body.begin(), response.body.end()}; }

// The table packed from the real UI build: its hashed names change with
// every build, so only the fixed pages are checked by name.
TEST(EmbeddedAssets, TheWindowsPagesAreServedAsHtml) {
  for (const char* path : {"/", "/index.html", "/setting", "/detail/5", "/start/index.html", "/start/"}) {
    const auto response = serve_embedded_asset(path);
    EXPECT_EQ(response.status, 200) << path;
    EXPECT_EQ(content_type(response), "text/html") << path;
  }
  EXPECT_NE(body_text(serve_embedded_asset("/")).find("id=\"app\""), std::string::npos);
  EXPECT_NE(body_text(serve_embedded_asset("/start/")).find("start_exit"), std::string::npos);
}

TEST(EmbeddedAssets, TheStorePageModulesAreInTheTable) {
  const std::string page = body_text(serve_embedded_asset("/"));
  const auto at = page.find("/assets/index-");
  // Stops here if nothing was found, since `substr` throws when it starts at `npos`.
  ASSERT_NE(at, std::string::npos);
  const std::string module = page.substr(at, page.find('"', at) - at);
  const auto response = serve_embedded_asset(module);
  EXPECT_EQ(response.status, 200);
  // The first match may be a script or a stylesheet, so the expected type follows its ending.
  EXPECT_EQ(content_type(response), module.ends_with(".css") ? "text/css" : "text/javascript");
}

}  // namespace
}  // namespace vemora

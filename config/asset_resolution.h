// From a request path of the local origin to the file that answers it.
//
// The chain, in order: drop one trailing "/", decode percent-escapes; an
// empty path means "index.html", otherwise the leading "/" goes; then try the
// key "/" + path, the same with ".html", with "/index.html", and finally
// "/index.html" itself, so every route of the single-page application (and
// any other unknown path) gets the store page and its router decides. An
// entry that does not decompress counts as absent. Nothing is cached: each
// call decompresses anew. Pure functions over a constant table, callable
// from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/asset_table.h"
#include "platform/uri_scheme.h"

namespace vemora {

struct ResolvedAsset {
  std::string key;  // the table key that answered
  std::vector<std::uint8_t> bytes;
};

// `text` with every "%XY" (two hex digits) replaced by its byte; malformed
// escapes are kept as they are.
std::string percent_decode(std::string_view text);

// The keys tried for `request_path`, in order.
std::vector<std::string> candidate_asset_keys(std::string_view request_path);

// The first candidate key present and decompressible, with its file; none
// only when even "/index.html" is missing.
std::optional<ResolvedAsset> resolve_asset(const AssetTable& table, std::string_view request_path);

// The full answer: 200 with Content-Type and the file, or 404 (text/plain)
// when nothing resolves.
platform::SchemeResponse answer_asset_request(const AssetTable& table, std::string_view request_path);

}  // namespace vemora

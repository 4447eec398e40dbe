// The web pages compiled into the program.
//
// The UI build output is packed at build time into a table of Brotli streams
// keyed by exact path. A request of the local origin is resolved against it
// and decompressed per request; nothing is cached in memory beyond the
// compressed table. Callable from any thread.
#pragma once

#include <string_view>

#include "config/asset_table.h"
#include "platform/uri_scheme.h"

namespace vemora {

// The answer to a request of the local origin for `request_path` (the path of
// the request URI, query excluded): status, headers (Content-Type included)
// and the decompressed body.
platform::SchemeResponse serve_embedded_asset(std::string_view request_path);

// The table packed from the UI build output (generated at build time).
const AssetTable& embedded_asset_table();

}  // namespace vemora

/*
 * Binds the general asset answer to the compiled-in table, passing it on unchanged.
 */
#include "config/embedded_assets.h"

#include "config/asset_resolution.h"

namespace vemora {

platform::SchemeResponse serve_embedded_asset(std::string_view request_path) {
  return answer_asset_request(embedded_asset_table(), request_path);
}

}  // namespace vemora

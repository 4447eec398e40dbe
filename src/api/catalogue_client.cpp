/*
 * Binds the generic request, envelope and success steps to application details; id 9 asks for
 * "/api/v1/apps/9".
 */
#include "api/catalogue_client.h"

#include "support/json_writer.h"

namespace vemora {

std::string decode_body_text(std::string_view body) { return sanitize_utf8(body); }

Result<AppDataResp> fetch_app_detail(std::string_view base, std::int64_t id, const HttpLimits& limits) {
  return success_data(api_get<AppDataResp>(base, "/api/v1/apps/" + std::to_string(id), limits));
}

}  // namespace vemora

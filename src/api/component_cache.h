// Component pages and their cache in table `component`.
//
// A page of one component is cached as one row under the cache id: the MD5
// (lower-case hex) of code + "_" + size + "_" + page, built from the raw
// requested code. A cached page is answered at once and a detached refresh
// asks the catalogue for the component's latest version; a version other
// than the stored one refetches the page, replaces the row and hands it to
// the callback (`emit_component_data_update` sends
// "component_data_update_" + id). A page not cached is fetched, its first
// component stored and answered; an empty page is "没有数据". A cache that
// cannot be read or written (a table that was never made, a read-only or
// full store) is passed over with a log line: the catalogue's page is
// answered, and a refresh still hands it on. The code goes
// into the request percent-encoded as one path segment (and as the
// `component_codes` value), so it cannot change the request; "." and ".."
// are refused. The database is the only shared state; refresh failures are
// silent. Functions in `vemora::catalogue` take the base URL for tests; the
// shell must outlive every refresh task.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "api/catalogue_records.h"
#include "entities/component.h"
#include "bridge/command.h"
#include "bridge/records.h"
#include "platform/shell.h"
#include "support/result.h"

namespace vemora {

using ComponentDataCallback = void (*)(platform::Shell& shell, ComponentRow row);

// Emits "component_data_update_" + row.id with the row's JSON form.
void emit_component_data_update(platform::Shell& shell, ComponentRow row);

std::string component_cache_id(std::string_view code, std::uint64_t size, std::uint64_t page);

// The reply record of a row: `component_data` parsed, null when unreadable.
ComponentRecord component_record_of(const ComponentRow& row);

namespace catalogue {

using LatestVersions = Resp<ComponentVersionResp<ComponentVersionRespItem>>;

Result<ComponentRecord> get_component_data(std::string_view base, platform::Shell& shell, const std::string& code,
                                           std::uint64_t size, std::uint64_t page, ComponentDataCallback callback);
Result<ComponentRow> store_component_page(std::string_view base, const std::string& cache_id, const std::string& code,
                                          std::uint64_t size, std::uint64_t page);
Result<Component> fetch_component_page(std::string_view base, const std::string& code, std::uint64_t page,
                                       std::uint64_t size);
Result<LatestVersions> fetch_latest_component_versions(std::string_view base, const std::vector<std::string>& codes);
void refresh_component_data(std::string_view base, platform::Shell& shell, const std::string& code,
                            const std::string& cache_id, ComponentDataCallback callback, std::int64_t stored_version,
                            std::uint64_t size, std::uint64_t page);
CommandOutcome component_data(std::string_view base, platform::Shell& shell, const std::string& code,
                              std::uint64_t size, std::uint64_t page);

}  // namespace catalogue
}  // namespace vemora

namespace vemora::commands {

CommandOutcome component_data(CommandContext& context, const Args& args);

}  // namespace vemora::commands

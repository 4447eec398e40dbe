// Application details and their cache in table `app`.
//
// `get_app_data` answers a cached record at once and starts a detached
// refresh task on the network pool (after the reply, inside a command) that
// asks the catalogue again; only when the
// catalogue's `updated_at` is newer than the row's `created_at` is the
// record fetched a second time, stored, and handed to the callback (the
// command `app_data` passes `emit_app_data_update`, which sends
// "app_data_update"; the download start passes `ignore_app_data_update`).
// Without a row, or with a row whose stored text cannot be read as a
// record, the record is fetched, stored and answered. The cache is a copy:
// one that cannot be read or written (a table that was never made, a
// read-only or full store) is passed over with a log line, and the
// catalogue's record answered. Each call opens its own connections with
// `get_db`; the database is the only shared state, and every write replaces
// a whole row. The refresh's failures are silent.
//
// The functions in `vemora::catalogue` take the base URL (tests aim them at
// their own server); the others pass `API_BASE_URL`. The shell must outlive
// every refresh task (the application's shell lives for the process).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "api/app_data_resp.h"
#include "api/http_client.h"
#include "bridge/command.h"
#include "platform/shell.h"
#include "support/result.h"

namespace vemora {

using AppDataCallback = void (*)(platform::Shell& shell, AppDataResp record);

// Emits "app_data_update" with the record's JSON; a failed emit is ignored.
void emit_app_data_update(platform::Shell& shell, AppDataResp record);
// Does nothing.
void ignore_app_data_update(platform::Shell& shell, AppDataResp record);

Result<AppDataResp> get_app_data(platform::Shell& shell, std::int64_t app_id, AppDataCallback callback);

// The stored record, without asking the catalogue: nothing when there is no
// row or its text is no record.
Result<std::optional<AppDataResp>> cached_app_data(std::int64_t app_id);

namespace catalogue {

Result<AppDataResp> get_app_data(std::string_view base, platform::Shell& shell, std::int64_t app_id,
                                 AppDataCallback callback);
// The catalogue's record of `app_id`; an answer for another id is an error.
Result<AppDataResp> fetch_record_of(std::string_view base, std::int64_t app_id,
                                    const HttpLimits& limits = kCatalogueLimits);
// Fetches the record and upserts it under `app_id` with the current time; a
// store that cannot be opened or written is logged and the record answered
// all the same.
Result<AppDataResp> fetch_and_store_app_data(std::string_view base, std::int64_t app_id,
                                             const HttpLimits& limits = kCatalogueLimits);
void refresh_app_data(std::string_view base, platform::Shell& shell, std::int64_t app_id, std::int64_t cached_at,
                      AppDataCallback callback);
CommandOutcome app_data(std::string_view base, platform::Shell& shell, std::int64_t app_id);
// The stored record without a refresh, or the catalogue's (not stored).
CommandOutcome app_data_get_cache(std::string_view base, std::int64_t app_id);

}  // namespace catalogue
}  // namespace vemora

namespace vemora::commands {

CommandOutcome app_data(CommandContext& context, const Args& args);
CommandOutcome app_data_get_cache(CommandContext& context, const Args& args);

}  // namespace vemora::commands

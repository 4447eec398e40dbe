/*
 * Serves application records from a database row when it holds a readable one, and from the
 * catalogue over the network otherwise. In get_app_data a hit is answered at once and also starts
 * a background refresh, which hands a newer record to the caller's callback; a miss is fetched,
 * stored and returned in the same call. app_data_get_cache reads the same rows but starts no
 * refresh and stores nothing. The functions in the catalogue namespace take the base address as an
 * argument, and the commands at the end supply the fixed one.
 */
#include "api/app_cache.h"

#include <chrono>
#include <optional>

#include "api/cache_copy.h"
#include "api/catalogue_client.h"
#include "api/refresh_tracker.h"
#include "entities/app.h"
#include "support/log.h"
#include "support/runtime.h"
#include "utils/database/get_db.h"

namespace vemora {
namespace {

std::int64_t unix_millis_now() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// A failure to open the database is passed on as an error, which keeps it apart from an absent
// row, an empty optional.
Result<std::optional<AppRow>> find_app_row(std::int64_t app_id) {
  auto connection = get_db();
  if (!connection) return make_error(connection.error());
  return db::select_by_key<AppRow>(*connection, db::Value{app_id});
}

// The stored record, or nothing when the row's text is no readable record.
std::optional<AppDataResp> stored_record(const AppRow& row) {
  auto record = read_app_data_resp(row.data);
  if (!record) return std::nullopt;
  return std::move(record).value();
}

std::string entry_name(std::int64_t app_id) { return "[APP_CACHE] app " + std::to_string(app_id); }

}  // namespace

void emit_app_data_update(platform::Shell& shell, AppDataResp record) {
  (void)shell.emit("app_data_update", to_json(record));
}

// For callers that must pass a callback but want no event sent when the refresh finds a newer
// record.
void ignore_app_data_update(platform::Shell&, AppDataResp) {}

Result<AppDataResp> get_app_data(platform::Shell& shell, std::int64_t app_id, AppDataCallback callback) {
  return catalogue::get_app_data(API_BASE_URL, shell, app_id, callback);
}

Result<std::optional<AppDataResp>> cached_app_data(std::int64_t app_id) {
  auto row = find_app_row(app_id);
  if (!row) return make_error(row.error());
  // An absent row and an unreadable one both come back empty; only a failed database read is an
  // error.
  if (!row->has_value()) return std::optional<AppDataResp>();
  return stored_record(**row);
}

namespace catalogue {

// A record is cached under the id it was asked for, so an answer that names
// another application is refused: it would replace that application's row.
Result<AppDataResp> fetch_record_of(std::string_view base, std::int64_t app_id, const HttpLimits& limits) {
  auto record = fetch_app_detail(base, app_id, limits);
  if (!record) return record;
  if (record->app_id != app_id) {
    return make_error("catalogue answered app " + std::to_string(record->app_id) + " for app " +
                      std::to_string(app_id));
  }
  return record;
}

Result<AppDataResp> fetch_and_store_app_data(std::string_view base, std::int64_t app_id, const HttpLimits& limits) {
  auto record = fetch_record_of(base, app_id, limits);
  if (!record) return make_error(record.error());
  // The row goes under the requested id, which fetch_record_of has already matched with the
  // record's own. Nothing is checked after the store, so the caller gets the fetched record either
  // way.
  store_cached_copy(AppRow{app_id, to_json(*record), unix_millis_now()}, entry_name(app_id));
  return record;
}

void refresh_app_data(std::string_view base, platform::Shell& shell, std::int64_t app_id, std::int64_t cached_at,
                      AppDataCallback callback) {
  print_line("Async check");
  auto checked = fetch_record_of(base, app_id);
  // A failed fetch ends the refresh silently, as does a record no newer than the row: with
  // cached_at 1000, an updated_at of 1000 stops here and 1001 goes on.
  if (!checked || checked->updated_at <= cached_at) return;
  // The record is requested again here, and it is this second answer that is stored and handed to
  // the callback.
  auto stored = fetch_and_store_app_data(base, app_id);
  if (!stored) return;
  callback(shell, std::move(stored).value());
}

Result<AppDataResp> get_app_data(std::string_view base, platform::Shell& shell, std::int64_t app_id,
                                 AppDataCallback callback) {
  if (auto row = read_cached_row<AppRow>(db::Value{app_id}, entry_name(app_id))) {
    if (auto record = stored_record(*row)) {
      // The closure holds its own copies of base and the row's time, since the caller's view and
      // the local row may be gone when it runs. The shell is held by reference and must outlive
      // the task.
      spawn_network_after_reply([scope = RefreshScope(), base = std::string(base), &shell, app_id,
                                 cached_at = row->created_at,
                                 callback] { refresh_app_data(base, shell, app_id, cached_at, callback); });
      return std::move(*record);
    }
    // A row that holds no readable record is a miss: fetched and stored again.
  }
  return fetch_and_store_app_data(base, app_id);
}

CommandOutcome app_data(std::string_view base, platform::Shell& shell, std::int64_t app_id) {
  // On a hit, the record returned here may be followed by an "app_data_update" event carrying a
  // newer one.
  auto record = get_app_data(base, shell, app_id, emit_app_data_update);
  if (!record) return make_error(record.error());
  return to_json(*record);
}

CommandOutcome app_data_get_cache(std::string_view base, std::int64_t app_id) {
  if (auto row = read_cached_row<AppRow>(db::Value{app_id}, entry_name(app_id))) {
    if (auto record = stored_record(*row)) return to_json(*record);
  }
  // A miss is fetched without being stored, so the next call misses again unless something else
  // has filled the row.
  auto record = fetch_record_of(base, app_id);
  if (!record) return make_error(record.error());
  return to_json(*record);
}

}  // namespace catalogue
}  // namespace vemora

namespace vemora::commands {

CommandOutcome app_data(CommandContext& context, const Args& args) {
  return catalogue::app_data(API_BASE_URL, context.shell, args.integer("appId"));
}

CommandOutcome app_data_get_cache(CommandContext&, const Args& args) {
  return catalogue::app_data_get_cache(API_BASE_URL, args.integer("appId"));
}

}  // namespace vemora::commands

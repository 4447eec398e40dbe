/*
 * Answers component pages from stored rows and turns to the catalogue when there is none.
 * get_component_data either converts a row and queues refresh_component_data, or calls
 * store_component_page; the refresh ends in that same function when the version differs. Entries
 * travel as JSON text: entries_text makes it for the row and entries_reply_text checks it on the
 * way out. The cache id is computed once per request and handed down, so a refresh replaces the
 * row that was answered.
 */
#include "api/component_cache.h"

#include <map>
#include <optional>

#include "api/cache_copy.h"
#include "api/catalogue_client.h"
#include "api/refresh_tracker.h"
#include "support/json_writer.h"
#include "api/json_reader.h"
#include "platform/md5.h"
#include "support/unicode.h"
#include "support/runtime.h"
#include "support/url.h"
#include "utils/database/get_db.h"

namespace vemora {
namespace {

constexpr std::string_view kNoData = "没有数据";

// Dots need no percent-encoding in a URL, and path normalisation removes such segments, so
// encoding alone would not keep ".." from pointing at the parent path.
bool is_dot_segment(std::string_view code) { return code == "." || code == ".."; }

std::string entries_text(const std::vector<nlohmann::json>& entries) {
  JsonWriter w;
  w.begin_array();
  for (const auto& entry : entries) w.value(entry);
  w.end_array();
  return w.take();
}

// Label for log lines, such as "[COMPONENT_CACHE] banner page 2". The size is not part of it, so
// entries differing only in size log alike.
std::string entry_name(const std::string& code, std::uint64_t page) {
  return "[COMPONENT_CACHE] " + code + " page " + std::to_string(page);
}

}  // namespace

// The id is a hex digest, so the event name carries no characters of the raw code.
void emit_component_data_update(platform::Shell& shell, ComponentRow row) {
  (void)shell.emit("component_data_update_" + row.id, serialize_component_row(row));
}

// The separators keep number pairs apart: size 1, page 12 hashes "x_1_12", while size 11, page 2
// hashes "x_11_2". Changing this form would leave the rows already stored unreachable.
std::string component_cache_id(std::string_view code, std::uint64_t size, std::uint64_t page) {
  return md5_hex(std::string(code) + "_" + std::to_string(size) + "_" + std::to_string(page));
}

// The stored entries as reply text. Rows are written by this program in the
// writer's compact form, so text that reads as one JSON value and is valid
// UTF-8 goes out as it stands, without building and writing a tree of it
// again (the costly part of a cached answer). Anything else takes the long
// way: read as a value and written anew, or null when it does not read.
std::string entries_reply_text(const std::string& stored) {
  if (is_valid_utf8(stored)) {
    try {
      JsonReader reader(stored);
      reader.skip_value();
      // Without this check, text such as "[] x" would pass, since skip_value stops after the first
      // value.
      reader.expect_end();
      return stored;
    } catch (const JsonReadError&) {
      // Valid UTF-8 that is not JSON ends here and does not try the long way.
      return "null";
    }
  }
  auto data = read_json<nlohmann::json>(stored);
  return data ? json_text(*data) : std::string("null");
}

ComponentRecord component_record_of(const ComponentRow& row) {
  return ComponentRecord{row.id,
                         row.component_code,
                         row.component_name,
                         row.component_subtitle,
                         row.component_type,
                         row.component_version,
                         entries_reply_text(row.component_data)};
}

namespace catalogue {

// Takes page before size, the reverse of the other functions here; both are std::uint64_t, so
// swapped arguments compile silently.
Result<Component> fetch_component_page(std::string_view base, const std::string& code, std::uint64_t page,
                                       std::uint64_t size) {
  if (is_dot_segment(code)) return make_error("invalid component code: " + code);
  const std::string path = "/api/v1/apps/component/" + percent_encode_component(code) +
                           "?page=" + std::to_string(page) + "&size=" + std::to_string(size);
  auto envelope = success_data(api_get<ComponentVersionResp<Component>>(base, path));
  if (!envelope) return make_error(envelope.error());
  if (envelope->components.empty()) return make_error(std::string(kNoData));
  Component& first = envelope->components.front();
  // Absent and empty entries are both refused, so store_component_page may dereference
  // component_data without a check of its own.
  if (!first.component_data || first.component_data->empty()) return make_error(std::string(kNoData));
  return std::move(first);
}

Result<LatestVersions> fetch_latest_component_versions(std::string_view base, const std::vector<std::string>& codes) {
  std::string joined;
  for (std::size_t i = 0; i < codes.size(); ++i) {
    // The comma is added between codes already encoded, so it stays a literal separator.
    if (i > 0) joined += ',';
    joined += percent_encode_component(codes[i]);
  }
  return api_get<ComponentVersionResp<ComponentVersionRespItem>>(
      base, "/api/v1/apps/components/version/latest?component_codes=" + joined);
}

Result<ComponentRow> store_component_page(std::string_view base, const std::string& cache_id, const std::string& code,
                                          std::uint64_t size, std::uint64_t page) {
  auto component = fetch_component_page(base, code, page, size);
  if (!component) return make_error(component.error());
  // The id comes from the caller and the rest from the answer, so the row's component_code is the
  // catalogue's spelling, not necessarily the requested one.
  ComponentRow row{cache_id,
                   component->component_code,
                   component->component_name,
                   component->component_subtitle,
                   component->component_type,
                   component->component_version,
                   entries_text(*component->component_data)};
  store_cached_copy(row, entry_name(code, page));
  return row;
}

void refresh_component_data(std::string_view base, platform::Shell& shell, const std::string& code,
                            const std::string& cache_id, ComponentDataCallback callback, std::int64_t stored_version,
                            std::uint64_t size, std::uint64_t page) {
  auto latest = fetch_latest_component_versions(base, {code});
  if (!latest) return;
  // The envelope's code is not judged; a later item for a code wins.
  std::map<std::string, std::int64_t> versions;
  for (const auto& item : latest->data.components) versions[item.component_code] = item.component_version;
  const auto found = versions.find(code);
  // Any difference counts, not just a higher number: with 3 stored, a latest version of 2 or 4
  // refetches and 3 stops. A code missing from the answer also leaves the row alone.
  if (found == versions.end() || found->second == stored_version) return;
  // The new row is written before the callback runs, and a failed fetch returns with the old row
  // still in place.
  auto row = store_component_page(base, cache_id, code, size, page);
  if (!row) return;
  callback(shell, std::move(row).value());
}

Result<ComponentRecord> get_component_data(std::string_view base, platform::Shell& shell, const std::string& code,
                                           std::uint64_t size, std::uint64_t page, ComponentDataCallback callback) {
  // Checked before the lookup, so a refused code gets the same error whether or not a row exists
  // for it.
  if (is_dot_segment(code)) return make_error("invalid component code: " + code);
  const std::string cache_id = component_cache_id(code, size, page);
  if (auto row = read_cached_row<ComponentRow>(db::Value{cache_id}, entry_name(code, page))) {
    // The task can run after this call has returned, so base, a view, is copied into a string and
    // only the row's version is taken along. The shell is captured by reference. RefreshScope is
    // held by the closure and lives as long as it does.
    spawn_network_after_reply([scope = RefreshScope(), base = std::string(base), &shell, code, cache_id, callback,
                               version = row->component_version, size, page] {
      refresh_component_data(base, shell, code, cache_id, callback, version, size, page);
    });
    return component_record_of(*row);
  }
  // Only this path can report a catalogue error to the caller; with a cached row the answer does
  // not depend on the network.
  auto stored = store_component_page(base, cache_id, code, size, page);
  if (!stored) return make_error(stored.error());
  return component_record_of(*stored);
}

CommandOutcome component_data(std::string_view base, platform::Shell& shell, const std::string& code,
                              std::uint64_t size, std::uint64_t page) {
  auto record = get_component_data(base, shell, code, size, page, emit_component_data_update);
  if (!record) return make_error(record.error());
  return to_json(*record);
}

}  // namespace catalogue
}  // namespace vemora

namespace vemora::commands {

CommandOutcome component_data(CommandContext& context, const Args& args) {
  return catalogue::component_data(API_BASE_URL, context.shell, args.text("componentCode"),
                                   args.unsigned_integer("size"), args.unsigned_integer("page"));
}

}  // namespace vemora::commands

/*
 * Turns the bridge's record structs into compact JSON text through one `JsonWriter` per call. The
 * `write` overloads append one object to a writer they are handed, so the same code serves a lone
 * record, an array element and an update nested in a program. `single` and `many` own the writer
 * and take its text at the end; the public `to_json` overloads forward to them or, for the records
 * that are never nested or listed, write directly.
 */
#include "bridge/records.h"

#include "support/json_writer.h"

namespace vemora {
namespace {

void write(JsonWriter& w, const DownloadRecord& r) {
  w.begin_object();
  w.key("app_id").integer(r.app_id);
  w.key("app_name").string(r.app_name);
  w.key("description").string(r.description);
  w.key("icon").string(r.icon);
  w.key("status").integer(r.status);
  w.key("size").unsigned_integer(r.size);
  w.key("downloaded").unsigned_integer(r.downloaded);
  // The optional is handed over whole, so a missing estimate still leaves the key in place instead
  // of dropping the member.
  w.key("remaining_time").number(r.remaining_time);
  w.key("speed").unsigned_integer(r.speed);
  w.key("error").string(r.error);
  w.key("completed_at").unsigned_integer(r.completed_at);
  w.key("install_status").integer(r.install_status);
  w.key("install_program").string(r.install_program);
  w.key("app_version_name").string(r.app_version_name);
  w.end_object();
}

// Has to stand above the `ProgramRecord` overload, which is no template and calls this one for its
// nested update.
void write(JsonWriter& w, const UpdateInfo& r) {
  w.begin_object();
  w.key("app_id").integer(r.app_id);
  w.key("desc").string(r.desc);
  w.key("star").string(r.star);
  w.key("size").unsigned_integer(r.size);
  w.key("updated_at").unsigned_integer(r.updated_at);
  w.key("version").string(r.version);
  w.end_object();
}

void write(JsonWriter& w, const ProgramRecord& r) {
  w.begin_object();
  w.key("name").string(r.name);
  w.key("version").string(r.version);
  w.key("icon").string(r.icon);
  w.key("install_date").string(r.install_date);
  w.key("publisher").string(r.publisher);
  w.key("estimate_size").unsigned_integer(r.estimate_size);
  // The key is written before the branch because each path then supplies exactly one value: a
  // nested object or null. The member is thus present even for a program without an update.
  w.key("update");
  if (r.update) {
    write(w, *r.update);
  } else {
    w.null();
  }
  w.end_object();
}

template <typename T>
std::string single(const T& record) {
  JsonWriter w;
  write(w, record);
  return w.take();
}

// The brackets are written outside the loop, so an empty vector gives `[]`, not empty text.
template <typename T>
std::string many(const std::vector<T>& records) {
  JsonWriter w;
  w.begin_array();
  for (const T& r : records) write(w, r);
  w.end_array();
  return w.take();
}

}  // namespace

std::string to_json(const DownloadRecord& record) { return single(record); }
std::string to_json(const UpdateInfo& record) { return single(record); }
std::string to_json(const ProgramRecord& record) { return single(record); }
std::string to_json(const std::vector<DownloadRecord>& records) { return many(records); }
std::string to_json(const std::vector<ProgramRecord>& records) { return many(records); }

std::string to_json(const ComponentRecord& r) {
  JsonWriter w;
  w.begin_object();
  w.key("id").string(r.id);
  w.key("component_code").string(r.component_code);
  w.key("component_name").string(r.component_name);
  w.key("component_subtitle").string(r.component_subtitle);
  w.key("component_type").string(r.component_type);
  w.key("component_version").integer(r.component_version);
  // Stored JSON goes in unquoted, so `[1]` becomes `"component_data":[1]`, an array to the page.
  // Empty text would leave the key without a value and break the whole object, hence the `null`.
  // Other text must already be one complete JSON value, as nothing here parses it.
  w.key("component_data").raw(r.component_data.empty() ? std::string_view("null") : r.component_data);
  w.end_object();
  return w.take();
}

std::string to_json(const VersionReply& r) {
  JsonWriter w;
  w.begin_object().key("version").string(r.version).end_object();
  return w.take();
}

std::string to_json(const CommandReply& r) {
  JsonWriter w;
  w.begin_object();
  w.key("code").integer(r.code);
  w.key("msg").string(r.msg);
  w.key("data").boolean(r.data);
  w.end_object();
  return w.take();
}

}  // namespace vemora

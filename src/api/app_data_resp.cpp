/*
 * Turns application records into JSON text and back. Reading goes through the field table in
 * RecordTraits, while writing is spelled out by hand in write_json, so the two sides meet only in
 * the key names. to_json wraps write_json for callers that want a whole text; write_json itself
 * can place the record inside a larger document.
 */
#include "api/app_data_resp.h"

#include "support/json_writer.h"

namespace vemora {

AppDataResp default_app_data_resp() { return AppDataResp{}; }

Result<AppDataResp> read_app_data_resp(std::string_view text) { return read_json<AppDataResp>(text); }

// Nothing ties these calls to the field table: a field added to the struct needs its entry there
// and its line here, under the same key and in the same position, or a stored record loses it when
// read back.
void write_json(JsonWriter& w, const AppDataResp& r) {
  w.begin_object();
  w.key("app_id").integer(r.app_id);
  w.key("app_type").integer(r.app_type);
  w.key("pkg_name").string(r.pkg_name);
  w.key("app_name").string(r.app_name);
  w.key("version_name").string(r.version_name);
  w.key("version_code").string(r.version_code);
  w.key("video_url").string(r.video_url);
  w.key("app_url").string(r.app_url);
  w.key("icon").string(r.icon);
  w.key("size").integer(r.size);
  w.key("cate_id").integer(r.cate_id);
  w.key("cate_name").string(r.cate_name);
  w.key("parent_cate_id").integer(r.parent_cate_id);
  w.key("developer").string(r.developer);
  w.key("icp_number").string(r.icp_number);
  w.key("privacy_agreement").string(r.privacy_agreement);
  // A default-constructed nlohmann::json is null, so an untouched ext_info still yields its key.
  w.key("ext_info").value(r.ext_info);
  w.key("permissions").string(r.permissions);
  w.key("md5").string(r.md5);
  w.key("description").string(r.description);
  w.key("changelog").string(r.changelog);
  w.key("status").integer(r.status);
  w.key("editor_intro").string(r.editor_intro);
  w.key("editor_score").string(r.editor_score);
  w.key("average_rating").string(r.average_rating);
  w.key("rating_count").integer(r.rating_count);
  w.key("download_count").integer(r.download_count);
  w.key("booking_count").integer(r.booking_count);
  w.key("app_publish_time").integer(r.app_publish_time);
  w.key("app_update_time").integer(r.app_update_time);
  w.key("is_booking").integer(r.is_booking);
  w.key("suitable_age").integer(r.suitable_age);
  w.key("tag_ids").string(r.tag_ids);
  w.key("operator").string(r.operator_);
  w.key("supported_os").string(r.supported_os);
  w.key("language").string(r.language);
  w.key("created_at").integer(r.created_at);
  w.key("updated_at").integer(r.updated_at);
  w.key("snapshots").value(r.snapshots);
  w.key("tags").value(r.tags);
  w.key("filename").string(r.filename);
  w.key("exec_param").string(r.exec_param);
  w.end_object();
}

std::string to_json(const AppDataResp& record) {
  JsonWriter w;
  write_json(w, record);
  return w.take();
}

}  // namespace vemora

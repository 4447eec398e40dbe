// The catalogue's record of one application.
//
// Forty-two fields, always all present, in the order below, which is also
// the order in which they are written. The record is a plain value: it is
// read from JSON (the `data` of a detail answer, or the text cached in table
// `app`), copied, and written back; the program never changes a field. Keys
// that are not fields are dropped when reading. Reading follows the rules
// of record_reader.h; the three generic fields (`ext_info`, `snapshots`,
// `tags`) take any JSON value, null included, and are written with object
// keys in ascending byte order.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "api/record_reader.h"
#include "support/result.h"

namespace vemora {

struct AppDataResp {
  std::int64_t app_id = 0;
  std::int64_t app_type = 0;
  std::string pkg_name;
  std::string app_name;
  std::string version_name;
  std::string version_code;
  std::string video_url;
  std::string app_url;
  std::string icon;
  std::int64_t size = 0;
  std::int64_t cate_id = 0;
  std::string cate_name;
  std::int64_t parent_cate_id = 0;
  std::string developer;
  std::string icp_number;
  std::string privacy_agreement;
  nlohmann::json ext_info;
  std::string permissions;
  std::string md5;
  std::string description;
  std::string changelog;
  std::int64_t status = 0;
  std::string editor_intro;
  std::string editor_score;
  std::string average_rating;
  std::int64_t rating_count = 0;
  std::int64_t download_count = 0;
  std::int64_t booking_count = 0;
  std::int64_t app_publish_time = 0;
  std::int64_t app_update_time = 0;
  std::int64_t is_booking = 0;
  std::int64_t suitable_age = 0;
  std::string tag_ids;
  std::string operator_;  // key "operator" (a C++ keyword)
  std::string supported_os;
  std::string language;
  std::int64_t created_at = 0;
  std::int64_t updated_at = 0;
  nlohmann::json snapshots;
  nlohmann::json tags;
  std::string filename;
  std::string exec_param;
};

template <>
struct RecordTraits<AppDataResp> {
  static constexpr std::string_view name = "AppDataResp";
  static constexpr std::array<FieldSpec<AppDataResp>, 42> fields = {
      field<&AppDataResp::app_id>("app_id"),
      field<&AppDataResp::app_type>("app_type"),
      field<&AppDataResp::pkg_name>("pkg_name"),
      field<&AppDataResp::app_name>("app_name"),
      field<&AppDataResp::version_name>("version_name"),
      field<&AppDataResp::version_code>("version_code"),
      field<&AppDataResp::video_url>("video_url"),
      field<&AppDataResp::app_url>("app_url"),
      field<&AppDataResp::icon>("icon"),
      field<&AppDataResp::size>("size"),
      field<&AppDataResp::cate_id>("cate_id"),
      field<&AppDataResp::cate_name>("cate_name"),
      field<&AppDataResp::parent_cate_id>("parent_cate_id"),
      field<&AppDataResp::developer>("developer"),
      field<&AppDataResp::icp_number>("icp_number"),
      field<&AppDataResp::privacy_agreement>("privacy_agreement"),
      field<&AppDataResp::ext_info>("ext_info"),
      field<&AppDataResp::permissions>("permissions"),
      field<&AppDataResp::md5>("md5"),
      field<&AppDataResp::description>("description"),
      field<&AppDataResp::changelog>("changelog"),
      field<&AppDataResp::status>("status"),
      field<&AppDataResp::editor_intro>("editor_intro"),
      field<&AppDataResp::editor_score>("editor_score"),
      field<&AppDataResp::average_rating>("average_rating"),
      field<&AppDataResp::rating_count>("rating_count"),
      field<&AppDataResp::download_count>("download_count"),
      field<&AppDataResp::booking_count>("booking_count"),
      field<&AppDataResp::app_publish_time>("app_publish_time"),
      field<&AppDataResp::app_update_time>("app_update_time"),
      field<&AppDataResp::is_booking>("is_booking"),
      field<&AppDataResp::suitable_age>("suitable_age"),
      field<&AppDataResp::tag_ids>("tag_ids"),
      field<&AppDataResp::operator_>("operator"),
      field<&AppDataResp::supported_os>("supported_os"),
      field<&AppDataResp::language>("language"),
      field<&AppDataResp::created_at>("created_at"),
      field<&AppDataResp::updated_at>("updated_at"),
      field<&AppDataResp::snapshots>("snapshots"),
      field<&AppDataResp::tags>("tags"),
      field<&AppDataResp::filename>("filename"),
      field<&AppDataResp::exec_param>("exec_param"),
  };
};

// The record with every text empty, every integer 0 and every JSON value null.
AppDataResp default_app_data_resp();

// Reads a whole text holding one record (white space only after it).
Result<AppDataResp> read_app_data_resp(std::string_view text);

// The compact JSON object with the 42 keys in declaration order.
std::string to_json(const AppDataResp& record);
class JsonWriter;
void write_json(JsonWriter& writer, const AppDataResp& record);

}  // namespace vemora

// Records the pages receive, and their JSON form.
//
// The producers (downloads, installed programs, the component cache, the
// version command) build these; this module writes them, compact and with
// members in declaration order, which the pages read member by member.
// Writing never fails: every member has a JSON form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace vemora {

struct DownloadRecord {
  std::int64_t app_id = 0;
  std::string app_name;
  std::string description;
  std::string icon;
  std::int64_t status = 0;  // a DownloadStatus code (entities/download_states.h)
  std::uint64_t size = 0;
  std::uint64_t downloaded = 0;
  std::optional<double> remaining_time;  // seconds; null without an estimate
  std::uint64_t speed = 0;
  std::string error;
  std::uint64_t completed_at = 0;
  std::int64_t install_status = 0;  // an InstallStatus code
  std::string install_program;
  std::string app_version_name;
};

struct UpdateInfo {
  std::int64_t app_id = 0;
  std::string desc;
  std::string star;
  std::uint64_t size = 0;
  std::uint64_t updated_at = 0;
  std::string version;
};

struct ProgramRecord {
  std::string name;
  std::string version;
  std::string icon;
  std::string install_date;
  std::string publisher;
  std::uint64_t estimate_size = 0;
  std::optional<UpdateInfo> update;
};

struct ComponentRecord {
  std::string id;
  std::string component_code;
  std::string component_name;
  std::string component_subtitle;
  std::string component_type;
  std::int64_t component_version = 0;
  std::string component_data;  // JSON text, written as it stands ("null" for none)
};

struct VersionReply {
  std::string version;
};

struct CommandReply {
  std::int64_t code = 0;
  std::string msg;
  std::optional<bool> data;
};

std::string to_json(const DownloadRecord& record);
std::string to_json(const UpdateInfo& record);
std::string to_json(const ProgramRecord& record);
std::string to_json(const ComponentRecord& record);
std::string to_json(const VersionReply& record);
std::string to_json(const CommandReply& record);
std::string to_json(const std::vector<DownloadRecord>& records);
std::string to_json(const std::vector<ProgramRecord>& records);

}  // namespace vemora

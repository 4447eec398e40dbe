// The version-check exchange: what the update detection sends about each
// installed program, and the catalogue's verdict per program.
//
// The request body is one JSON object mapping each item's key to the item
// (a later item with the same key replaces an earlier one). The answer is
// `Resp` of a map from request key to `AppUpdateDataResp`; a key given twice
// keeps the later value. The POST goes through the same transport as the
// catalogue GETs, to the base URL given by the caller. Stateless.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/catalogue_records.h"
#include "api/record_reader.h"
#include "support/result.h"

namespace vemora {

struct VersionCheckItem {
  std::string key;
  std::string display_name;
  std::string display_version;
  std::string publisher;
};

struct AppUpdateDataResp {
  std::optional<std::int64_t> app_id;
  std::optional<std::string> current_version;
  std::optional<std::string> latest_version;
  bool has_update = false;
};

template <>
struct RecordTraits<AppUpdateDataResp> {
  static constexpr std::string_view name = "AppUpdateDataResp";
  static constexpr std::array<FieldSpec<AppUpdateDataResp>, 4> fields = {
      field<&AppUpdateDataResp::app_id>("app_id"),
      field<&AppUpdateDataResp::current_version>("current_version"),
      field<&AppUpdateDataResp::latest_version>("latest_version"),
      field<&AppUpdateDataResp::has_update>("has_update"),
  };
};

using VersionCheckAnswer = Resp<std::map<std::string, AppUpdateDataResp>>;

// {"key":…,"display_name":…,"display_version":…,"publisher":…}
std::string to_json(const VersionCheckItem& item);
// The keyed object of all items.
std::string version_check_body(const std::vector<VersionCheckItem>& items);
// Reads an answer body (already valid UTF-8).
Result<VersionCheckAnswer> read_version_check_answer(std::string_view text);
// POSTs the items to base + "/api/v1/apps/version/check" and reads the answer.
Result<VersionCheckAnswer> post_version_check(std::string_view base_url, const std::vector<VersionCheckItem>& items);
// The same to `API_BASE_URL`.
Result<VersionCheckAnswer> post_version_check(const std::vector<VersionCheckItem>& items);

}  // namespace vemora

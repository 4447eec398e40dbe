/*
 * Builds the keyed request body, posts it and reads the reply into a `VersionCheckAnswer`. A
 * transport error and a reading error both come back as the error of the same result.
 */
#include "api/version_check.h"

#include "api/catalogue_client.h"
#include "api/http_client.h"
#include "support/json_writer.h"

namespace vemora {
namespace {

void write(JsonWriter& w, const VersionCheckItem& item) {
  w.begin_object();
  w.key("key").string(item.key);
  w.key("display_name").string(item.display_name);
  w.key("display_version").string(item.display_version);
  w.key("publisher").string(item.publisher);
  w.end_object();
}

}  // namespace

std::string to_json(const VersionCheckItem& item) {
  JsonWriter w;
  write(w, item);
  return w.take();
}

std::string version_check_body(const std::vector<VersionCheckItem>& items) {
  // The last item of each key wins; the member order is not part of the form.
  std::map<std::string, const VersionCheckItem*> by_key;
  // Stores pointers into `items`, which outlives the map, so no item is copied. Assigning through
  // `[]` lets a later duplicate replace the pointer, and the body never repeats a key.
  for (const auto& item : items) by_key[item.key] = &item;
  JsonWriter w;
  w.begin_object();
  for (const auto& [key, item] : by_key) {
    w.key(key);
    write(w, *item);
  }
  w.end_object();
  return w.take();
}

Result<VersionCheckAnswer> read_version_check_answer(std::string_view text) {
  return read_json<VersionCheckAnswer>(text);
}

Result<VersionCheckAnswer> post_version_check(std::string_view base_url, const std::vector<VersionCheckItem>& items) {
  auto answer = http_post_json(std::string(base_url) + "/api/v1/apps/version/check", version_check_body(items));
  if (!answer) return make_error(answer.error());
  // Decoding comes first because the reader takes string bytes as they are and expects valid
  // UTF-8.
  return read_version_check_answer(decode_body_text(answer->body));
}

Result<VersionCheckAnswer> post_version_check(const std::vector<VersionCheckItem>& items) {
  return post_version_check(API_BASE_URL, items);
}

}  // namespace vemora

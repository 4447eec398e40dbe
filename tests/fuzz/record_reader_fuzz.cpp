// libFuzzer target for the catalogue record reader.
//
// The first byte picks the record (a detail envelope, a category tree, a
// recommendation page, a component page, a version-check answer, a free
// value); the rest is the body. Whatever the bytes, reading must end in a
// record or an error text with a position. A record that was read must
// write and read back to the same JSON text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "api/app_data_resp.h"
#include "api/catalogue_records.h"
#include "api/record_reader.h"
#include "api/version_check.h"
#include "support/json_writer.h"

namespace {

using namespace vemora;

void require(bool condition) {
  if (!condition) std::abort();
}

void check_error(const std::string& text) { require(text.find(" at line ") != std::string::npos); }

// Reads, and for records the program writes, checks the written form reads back alike.
template <typename T, typename Write>
void round_trip(std::string_view body, Write write) {
  auto first = read_json<T>(body);
  if (!first) {
    check_error(first.error());
    return;
  }
  const std::string written = write(*first);
  auto again = read_json<T>(written);
  require(again.ok());
  require(write(*again) == written);
}

template <typename T>
void read_only(std::string_view body) {
  auto r = read_json<T>(body);
  if (!r) check_error(r.error());
}

std::string envelope_text(std::int64_t code, const std::string& message, const std::string& data) {
  JsonWriter w;
  w.begin_object().key("code").integer(code).key("message").string(message).key("data").raw(data).end_object();
  return w.take();
}

void read_as(std::uint8_t selector, std::string_view body) {
  switch (selector % 6) {
    case 0:
      round_trip<Resp<AppDataResp>>(
          body, [](const Resp<AppDataResp>& r) { return envelope_text(r.code, r.message, to_json(r.data)); });
      break;
    case 1:
      round_trip<Resp<std::vector<Category>>>(
          body, [](const Resp<std::vector<Category>>& r) { return envelope_text(r.code, r.message, to_json(r.data)); });
      break;
    case 2:
      round_trip<Resp<PageData>>(
          body, [](const Resp<PageData>& r) { return envelope_text(r.code, r.message, to_json(r.data)); });
      break;
    case 3:
      read_only<Resp<ComponentVersionResp<Component>>>(body);
      read_only<Resp<ComponentVersionResp<ComponentVersionRespItem>>>(body);
      break;
    case 4:
      read_only<VersionCheckAnswer>(body);
      read_only<Resp<std::vector<SearchSuggestData>>>(body);
      break;
    default: round_trip<nlohmann::json>(body, [](const nlohmann::json& v) { return json_text(v); }); break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view raw(reinterpret_cast<const char*>(data) + 1, size - 1);
  // Raw bytes must not crash the reader (their strings may write back
  // differently, so only the decoded text is held to the round trip).
  read_only<Resp<AppDataResp>>(raw);
  read_only<nlohmann::json>(raw);
  read_as(data[0], sanitize_utf8(raw));
  return 0;
}

/*
 * Turns a request path into a full answer in stages: the path is normalised, expanded into four
 * keys, and the keys are looked up in turn until one yields bytes. The key that matched travels
 * with the bytes, because the content type is chosen from it and not from the requested path. No
 * state is kept between calls.
 */
#include "config/asset_resolution.h"

#include "config/content_type.h"

namespace vemora {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr std::string_view kStorePageKey = "/index.html";

// Steps 1 and 2 of the chain: the path without its one trailing "/", decoded,
// without its leading "/"; "index.html" when nothing is left.
std::string normalized_request_path(std::string_view request_path) {
  // The slash is dropped before decoding, so an escaped one at the end ("%2F") stays part of the
  // name.
  if (request_path.ends_with('/')) request_path.remove_suffix(1);
  std::string path = percent_decode(request_path);
  if (path.empty()) return "index.html";
  if (path.front() == '/') path.erase(0, 1);
  return path;
}

platform::SchemeResponse not_found_response(std::string_view request_path) {
  platform::SchemeResponse response;
  response.status = 404;
  response.headers.emplace_back("Content-Type", "text/plain");
  const std::string text = "asset not found: " + std::string(request_path);
  response.body.assign(text.begin(), text.end());
  return response;
}

}  // namespace

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text: for "%41" at index 0 the last digit is at 2, below the
    // size 3, and the byte is 4 * 16 + 1 = 65, "A".
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hex_value(text[i + 1]);
      const int low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

std::vector<std::string> candidate_asset_keys(std::string_view request_path) {
  const std::string key = "/" + normalized_request_path(request_path);
  // "/setting/" gives "/setting", "/setting.html", "/setting/index.html" and "/index.html".
  return {key, key + ".html", key + "/index.html", std::string(kStorePageKey)};
}

std::optional<ResolvedAsset> resolve_asset(const AssetTable& table, std::string_view request_path) {
  for (std::string& key : candidate_asset_keys(request_path)) {
    if (auto bytes = lookup_asset(table, key)) {
      return ResolvedAsset{std::move(key), std::move(*bytes)};
    }
  }
  return std::nullopt;
}

platform::SchemeResponse answer_asset_request(const AssetTable& table, std::string_view request_path) {
  auto asset = resolve_asset(table, request_path);
  if (!asset) return not_found_response(request_path);
  platform::SchemeResponse response;
  response.status = 200;
  // The type is read from the bytes before the next statement moves them away.
  response.headers.emplace_back("Content-Type", std::string(content_type_for(asset->bytes, asset->key)));
  response.body = std::move(asset->bytes);
  return response;
}

}  // namespace vemora

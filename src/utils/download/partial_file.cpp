#include "utils/download/partial_file.h"

#include <cstdio>

#include "platform/download_files.h"
#include "utils/download/answer_rules.h"

namespace vemora {
namespace {

// More than any validator that `kept_validator` accepts.
constexpr std::size_t kReadLimit = 2048;

}  // namespace

std::string validator_path(const std::string& partial_path) { return partial_path + ".validator"; }

std::optional<std::string> read_validator(const std::string& partial_path) {
  std::FILE* file = platform::open_download_file(validator_path(partial_path), "rb");
  if (file == nullptr) return std::nullopt;
  std::string text(kReadLimit, '\0');
  text.resize(std::fread(text.data(), 1, text.size(), file));
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) return std::nullopt;
  // The same test as for an answer's header: an entity tag must be a strong one.
  const bool entity_tag = !text.empty() && text.front() == '"';
  return entity_tag ? kept_validator(text, std::nullopt) : kept_validator(std::nullopt, text);
}

void keep_validator(const std::string& partial_path, const std::optional<std::string>& validator) {
  const std::string path = validator_path(partial_path);
  platform::remove_regular_file(path);
  if (!validator) return;
  std::FILE* file = platform::open_download_file(path, "wb");
  if (file == nullptr) return;  // the resume goes without If-Range
  const bool written = std::fwrite(validator->data(), 1, validator->size(), file) == validator->size();
  if (std::fclose(file) != 0 || !written) platform::remove_regular_file(path);
}

bool remove_partial_file(const std::string& path) {
  platform::remove_regular_file(validator_path(path));
  return platform::remove_regular_file(path);
}

}  // namespace vemora

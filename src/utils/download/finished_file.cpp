/*
 * Judges from the bytes on disk whether a row's download is complete, and gives a finished ".tmp"
 * its final name. The search and the move go through the same sequence of candidate names, so for
 * a row with an md5 the search reaches any name the move could have chosen.
 */
#include "utils/download/finished_file.h"

#include <system_error>

#include "platform/download_files.h"
#include "platform/md5.h"
#include "utils/download/local_file_name.h"

namespace vemora {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kTmp = ".tmp";

// The transfer's own size wins over the catalogue's: `file_size` 0 and `size` 500 give 500. A
// result of 0 means unknown and turns off the length check in `file_holds`.
std::uint64_t expected_length(const DownloadRow& row) {
  if (row.file_size > 0) return static_cast<std::uint64_t>(row.file_size);
  return row.size > 0 ? static_cast<std::uint64_t>(row.size) : 0;
}

bool named_by_another_row(const std::string& path, std::int64_t app_id, std::span<const DownloadRow> rows) {
  for (const DownloadRow& other : rows) {
    if (other.app_id != app_id && other.local_path == path) return true;
  }
  return false;
}

// Compares file identity, not content; a path that cannot be examined counts as different.
bool same_file(const std::string& a, const std::string& b) {
  std::error_code error;
  return fs::equivalent(utf8_path(a), utf8_path(b), error) && !error;
}

}  // namespace

bool file_holds(const fs::path& file, std::uint64_t length, std::string_view md5) {
  std::error_code error;
  if (!fs::is_regular_file(file, error)) return false;
  const auto size = fs::file_size(file, error);
  // Length is compared first, so a file of the wrong size is rejected without being read for its
  // MD5.
  if (error || (length > 0 && size != length)) return false;
  return md5.empty() || same_md5(file_md5_hex(file), md5);
}

std::optional<FinishedFile> find_finished_file(const DownloadRow& row, std::span<const DownloadRow> rows) {
  const std::string& tmp = row.local_path;
  if (row.status == code(DownloadStatus::completed) || !tmp.ends_with(kTmp)) return std::nullopt;
  const std::uint64_t length = expected_length(row);
  // With neither value to check, `file_holds` would accept any regular file.
  if (length == 0 && row.md5.empty()) return std::nullopt;
  std::error_code error;
  if (fs::exists(utf8_path(tmp), error)) {
    // An existing ".tmp" settles the search: if it is not whole, the final names are not tried.
    if (!file_holds(utf8_path(tmp), length, row.md5)) return std::nullopt;
    return FinishedFile{tmp, false, static_cast<std::uint64_t>(fs::file_size(utf8_path(tmp), error))};
  }
  const std::string final_path = tmp.substr(0, tmp.size() - kTmp.size());
  // Without an md5 a numbered name could as well hold another download of
  // the same length: only the row's own name is trusted then.
  const int attempts = row.md5.empty() ? 1 : kFreeNameAttempts;
  for (int attempt = 1; attempt <= attempts; ++attempt) {
    const std::string candidate = free_final_name(final_path, attempt);
    // Another row's file is skipped even if its bytes would match.
    if (named_by_another_row(candidate, row.app_id, rows)) continue;
    if (file_holds(utf8_path(candidate), length, row.md5)) {
      return FinishedFile{candidate, true, static_cast<std::uint64_t>(fs::file_size(utf8_path(candidate), error))};
    }
  }
  return std::nullopt;
}

Result<std::string> move_to_final_name(const std::string& path) {
  const std::string final_path = strip_tmp_suffix(path);
  if (final_path == path) return make_error("安装文件不存在，请重新下载");
  std::string last_error;
  for (int attempt = 1; attempt <= kFreeNameAttempts; ++attempt) {
    const std::string candidate = free_final_name(final_path, attempt);
    bool exists = false;
    // `exists` separates a taken name, which moves on to the next candidate, from other failures,
    // which end the loop.
    auto moved = platform::rename_no_replace(path, candidate, &exists);
    if (moved) return candidate;
    if (exists && same_file(path, candidate)) {
      // Both names lead to the same file, so removing this one leaves the bytes under `candidate`.
      platform::remove_regular_file(path);
      return candidate;
    }
    last_error = moved.error();
    if (!exists) break;
  }
  return make_error(last_error);
}

}  // namespace vemora

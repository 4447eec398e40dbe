/*
 * Fills each program's icon from a cache file, making the file first when it is missing, and
 * afterwards prunes the cache. For one program the path runs from the presence check through the
 * PNG bytes and the whole-file write to the Base64 text read back from the cache. A full build
 * does this for the list in parallel, then cleans up with the keys of that same list, all under
 * one process-wide lock.
 */
#include "utils/program/program_icons.h"

#include <atomic>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <thread>

#include "platform/drive_path.h"
#include "platform/base64.h"
#include "support/os_error.h"
#include "support/unicode.h"
#include "utils/program/bounded_workers.h"
#include "utils/program/file_icon_source.h"
#include "platform/png_encode.h"
#include "utils/window/data_dir.h"

namespace vemora {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view data_url_prefix = "data:image/png;base64,";

Error io_error(const std::error_code& error) { return make_error(os_error_text(error)); }
Error errno_error() { return make_error(os_error_text(errno)); }

// The size is checked before the file is opened, so an oversized source costs no read; a file of
// exactly `limit` bytes still passes.
Result<std::vector<std::uint8_t>> read_file(const fs::path& path, std::uintmax_t limit) {
  std::error_code error;
  const std::uintmax_t size = fs::file_size(path, error);
  if (error) return io_error(error);
  if (size > limit) return make_error("icon source larger than 1 MiB: " + path.string());
  std::ifstream in(path, std::ios::binary);
  if (!in) return errno_error();
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return errno_error();
  return bytes;
}

// Writes `bytes` to a temporary file beside `target` and renames it over
// `target`, so the cache never holds half an icon.
Status write_whole(const fs::path& target, const std::vector<std::uint8_t>& bytes) {
  static std::atomic<unsigned> counter{0};
  // The counter is shared by the whole process, so two writes in it never pick the same temporary
  // name, even for one key. Staying in the target's folder lets the rename replace the file in one
  // step instead of copying.
  const fs::path temporary =
      target.parent_path() /
      ("." + target.filename().string() + ".tmp" +
       std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id())) + "-" + std::to_string(++counter));
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return errno_error();
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Flushing brings a late write error, such as a full disk, to light while the stream can still
    // be asked; closing in the destructor would drop it.
    out.flush();
    if (!out) {
      // The text is taken before the removal, which may overwrite errno.
      Error failure = errno_error();
      std::error_code ignored;
      fs::remove(temporary, ignored);
      return failure;
    }
  }
  std::error_code error;
  fs::rename(temporary, target, error);
  if (error) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return io_error(error);
  }
  return {};
}

// Only a missing or empty file is made again. Something that is not a regular file, or whose size
// cannot be read, counts as present and is not written over.
bool is_present(const fs::path& file) {
  std::error_code error;
  const fs::file_status status = fs::status(file, error);
  if (error || !fs::exists(status)) return false;
  if (!fs::is_regular_file(status)) return true;
  return fs::file_size(file, error) > 0 || error;
}

// The PNG bytes for a record's icon source, or nothing when it has none.
Result<std::optional<std::vector<std::uint8_t>>> icon_png(const ProgramInfo& program) {
  const fs::path source = platform::native_path(program.display_icon);
  // A product icon that cannot be read or is too large ends in an error; one that is merely not a
  // PNG falls through to the file-icon service.
  if (program.icon_source == icon_from_product) {
    auto bytes = read_file(source, max_icon_source_bytes);
    if (!bytes) return make_error(bytes.error());
    if (is_png(*bytes)) return std::optional(std::move(*bytes));
  }
  auto image = file_icon_for(source);
  // No picture is a success with an empty optional, which the caller answers with the record
  // unchanged.
  if (!image) return std::optional<std::vector<std::uint8_t>>();
  auto png = encode_png(*image);
  if (!png) return make_error(png.error());
  return std::optional(std::move(*png));
}

// Build runs take turns: a clean-up must not remove another run's files.
std::mutex& build_turns() {
  static std::mutex turns;
  return turns;
}

}  // namespace

Result<std::string> file_to_base64(const fs::path& path) {
  // The cast of -1 gives the largest possible limit, so the size check never refuses a file here.
  auto bytes = read_file(path, static_cast<std::uintmax_t>(-1));
  if (!bytes) return make_error(bytes.error());
  return base64_encode(*bytes);
}

Result<ProgramInfo> program_icon_data_url(ProgramInfo program, const fs::path& cache_dir) {
  if (program.display_icon.empty()) return program;
  const fs::path file = cache_dir / program_key_md5(program);
  if (!is_present(file)) {
    auto png = icon_png(program);
    if (!png) return make_error(png.error());
    if (!*png) return program;
    if (auto written = write_whole(file, **png); !written) return make_error(written.error());
  }
  // An unreadable cache file is not an error: the record comes back with its icon field as it was.
  if (auto text = file_to_base64(file)) program.icon = std::string(data_url_prefix) + *text;
  return program;
}

Status clean_icon_cache(const fs::path& cache_dir, const std::vector<std::string>& keep) {
  std::error_code error;
  if (cache_dir.empty() || !fs::is_directory(cache_dir, error)) return make_error("目录不存在");
  const std::set<std::string> kept(keep.begin(), keep.end());
  fs::directory_iterator entries(cache_dir, error);
  if (error) return io_error(error);
  for (fs::directory_iterator end; entries != end; entries.increment(error)) {
    if (error) return io_error(error);
    // The link itself is examined, not its target, so symbolic links in the folder are left alone.
    const fs::file_status status = entries->symlink_status(error);
    if (error) return io_error(error);
    if (!fs::is_regular_file(status)) continue;
    const std::string name = entries->path().filename().string();
    if (!is_valid_utf8(name) || kept.contains(name)) continue;
    // A file that is already gone gives false without an error and is passed over.
    if (!fs::remove(entries->path(), error) && error) return io_error(error);
  }
  // A failed increment turns the iterator into the end iterator, so the loop stops without
  // reaching its own check; the error is caught here.
  if (error) return io_error(error);
  return {};
}

Status build_program_icons(std::vector<ProgramInfo>& programs) {
  return build_program_icons_in(programs, app_data_dir());
}

Status build_program_icons_in(std::vector<ProgramInfo>& programs, const fs::path& data_dir) {
  // Without a data directory the cache would be relative to the working
  // directory, and the clean-up would delete files there.
  if (data_dir.empty()) return {};
  const fs::path cache_dir = data_dir / "icons";
  // Held until the function returns, so the writes and the clean-up form one turn.
  std::lock_guard turn(build_turns());
  std::error_code error;
  fs::create_directories(cache_dir, error);
  if (error) return io_error(error);
  if (!fs::is_directory(cache_dir, error)) return io_error(std::make_error_code(std::errc::not_a_directory));

  // Each call touches only programs[i], so different indexes need no lock. The record is passed by
  // copy, which leaves the original whole when a step fails or throws.
  run_bounded(programs.size(), icon_worker_limit(), [&](std::size_t i) {
    try {
      auto done = program_icon_data_url(programs[i], cache_dir);
      if (done) programs[i] = std::move(*done);
    } catch (...) {
      // The program keeps its record, without an icon.
    }
  });

  std::vector<std::string> keys;
  keys.reserve(programs.size());
  // Programs whose icon failed are included too, so a file they already have in the cache
  // survives.
  for (const ProgramInfo& program : programs) keys.push_back(program_key_md5(program));
  return clean_icon_cache(cache_dir, keys);
}

}  // namespace vemora

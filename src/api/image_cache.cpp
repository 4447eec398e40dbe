#include "api/image_cache.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "api/http_client.h"
#include "platform/md5.h"
#include "support/runtime.h"
#include "utils/window/data_dir.h"

namespace vemora {
namespace {

using platform::SchemeResponse;

std::vector<std::uint8_t> bytes_of(std::string_view text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

SchemeResponse failure(std::string_view text) { return SchemeResponse{500, {}, bytes_of(text)}; }

// The whole file, or the system's error text.
bool read_whole_file(const std::filesystem::path& path, std::vector<std::uint8_t>& out, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = std::strerror(errno);
    return false;
  }
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  in.seekg(0, std::ios::beg);
  out.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
  in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
  out.resize(static_cast<std::size_t>(in.gcount()));
  if (in.bad()) {
    error = std::strerror(errno);
    return false;
  }
  return true;
}

constexpr std::string_view kPartMarker = ".part-";

std::filesystem::path temporary_sibling(const std::filesystem::path& file) {
  static std::atomic<unsigned long> counter{0};
  return file.parent_path() / (file.filename().string() + std::string(kPartMarker) +
                               std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id())) + "-" +
                               std::to_string(counter.fetch_add(1)));
}

// A temporary file that is removed unless it was renamed into place.
class PartFile {
 public:
  explicit PartFile(const std::filesystem::path& file) : path_(temporary_sibling(file)) {
    out_.open(path_, std::ios::binary | std::ios::trunc);
  }
  ~PartFile() {
    if (out_.is_open()) out_.close();
    std::error_code ignored;
    if (!kept_) std::filesystem::remove(path_, ignored);
  }
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;

  bool is_open() const { return out_.is_open(); }
  // Appends; false when the disk refuses.
  bool write(std::string_view piece) {
    out_.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    return static_cast<bool>(out_);
  }
  bool close() {
    out_.close();
    return static_cast<bool>(out_);
  }
  // Renames the file to `file`; it stays only when that worked.
  void keep_as(const std::filesystem::path& file) {
    std::error_code error;
    std::filesystem::rename(path_, file, error);
    kept_ = !error;
  }

 private:
  std::filesystem::path path_;
  std::ofstream out_;
  bool kept_ = false;
};

SchemeResponse first_answer(std::vector<std::uint8_t> body) {
  return SchemeResponse{200, {{"Access-Control-Allow-Origin", "*"}}, std::move(body)};
}

// The body goes into a temporary file beside `file` as it arrives and is
// kept in memory for the answer; for a 2xx status the file is renamed into
// place. A disk that refuses the file (no folder, full, no right) loses the
// copy, never the answer: the image is answered all the same and nothing is
// left on disk.
SchemeResponse fetch_into_cache(const std::string& remote_url, const std::filesystem::path& file) {
  std::error_code ignored;
  std::filesystem::create_directories(file.parent_path(), ignored);
  PartFile part(file);
  bool writing = part.is_open();
  std::string body;
  auto status = http_get_streamed(
      remote_url,
      [&](std::string_view piece) {
        body.append(piece);
        if (writing) writing = part.write(piece);
        return true;
      },
      kImageLimits);
  if (!status) return failure(status.error());
  if (writing && part.close() && *status >= 200 && *status < 300) part.keep_as(file);
  return first_answer(bytes_of(body));
}

}  // namespace

void remove_part_leftovers(const std::filesystem::path& cache_dir) {
  std::error_code error;
  std::filesystem::directory_iterator entries(cache_dir, error);
  if (error) return;
  for (const auto& entry : entries) {
    const std::string name = entry.path().filename().string();
    if (name.find(kPartMarker) == std::string::npos) continue;
    std::error_code ignored;
    if (entry.is_regular_file(ignored)) std::filesystem::remove(entry.path(), ignored);
  }
}

void serve_cached_image(const platform::SchemeRequest& request, const platform::SchemeResponder& respond,
                        const std::filesystem::path& cache_dir) {
  const std::string& path_and_query = request.path_and_query;
  if (path_and_query.size() < 2) {
    respond(SchemeResponse{200, {}, {}});
    return;
  }
  const std::string remote_url = path_and_query.substr(1);
  const std::string name = md5_hex(remote_url);
  const std::filesystem::path file = cache_dir / name;

  std::error_code status_error;
  if (std::filesystem::is_regular_file(file, status_error)) {
    std::vector<std::uint8_t> bytes;
    std::string error;
    if (!read_whole_file(file, bytes, error)) {
      respond(failure(error));
      return;
    }
    respond(SchemeResponse{
        200,
        {{"Access-Control-Allow-Origin", "*"}, {"Cache-Control", "public, max-age=86400, immutable"}, {"ETag", name}},
        std::move(bytes)});
    return;
  }
  respond(fetch_into_cache(remote_url, file));
}

namespace {

// Image fetches wait on remote hosts (a page asks for dozens at once, and a
// dead host holds each one for the connect timeout), so they run on a pool
// of their own: neither the runtime's few workers nor the catalogue's are
// ever held by a picture. The
// first request clears the temporary files an ended process left behind;
// until it has, no request writes one of its own. (Not at construction: a
// second launch builds the handler too, before it hands over to the first.)
platform::SchemeHandler image_scheme_handler_with(std::function<std::filesystem::path()> cache_dir_of) {
  auto swept = std::make_shared<std::once_flag>();
  return [cache_dir_of = std::move(cache_dir_of), swept](platform::SchemeRequest request,
                                                         platform::SchemeResponder respond) {
    spawn_on(image_pool(), [cache_dir_of, swept, request = std::move(request), respond = std::move(respond)] {
      const std::filesystem::path cache_dir = cache_dir_of();
      std::call_once(*swept, [&] { remove_part_leftovers(cache_dir); });
      serve_cached_image(request, respond, cache_dir);
    });
  };
}

}  // namespace

platform::SchemeHandler image_scheme_handler_in(std::filesystem::path cache_dir) {
  return image_scheme_handler_with([cache_dir = std::move(cache_dir)] { return cache_dir; });
}

platform::SchemeHandler image_scheme_handler() {
  return image_scheme_handler_with([] { return app_data_dir() / "cache"; });
}

}  // namespace vemora

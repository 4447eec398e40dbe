#include "api/image_cache.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "api/http_client.h"
#include "api/refresh_tracker.h"
#include "support/md5.h"
#include "support/runtime.h"
#include "utils/window/data_dir.h"

namespace vemora {
namespace {

using platform::SchemeResponse;

std::vector<std::uint8_t> bytes_of(std::string_view text) { return std::vector<std::uint8_t>(text.begin(), text.end()); }

SchemeResponse failure(std::string_view text) { return SchemeResponse{500, {}, bytes_of(text)}; }

// The whole file, or the system's error text.
bool read_whole_file(const std::filesystem::path& path, std::string& out, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = std::strerror(errno);
    return false;
  }
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) {
    error = std::strerror(errno);
    return false;
  }
  return true;
}

std::filesystem::path temporary_sibling(const std::filesystem::path& file) {
  static std::atomic<unsigned long> counter{0};
  return file.parent_path() / (file.filename().string() + ".part-" +
                               std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id())) + "-" +
                               std::to_string(counter.fetch_add(1)));
}

}  // namespace

void write_cached_image(const std::filesystem::path& file, const std::string& bytes) {
  std::error_code ignored;
  std::filesystem::create_directories(file.parent_path(), ignored);
  const std::filesystem::path part = temporary_sibling(file);
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    if (!out) return;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      std::filesystem::remove(part, ignored);
      return;
    }
  }
  std::filesystem::rename(part, file, ignored);
  if (ignored) std::filesystem::remove(part, ignored);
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
    std::string bytes, error;
    if (!read_whole_file(file, bytes, error)) {
      respond(failure(error));
      return;
    }
    respond(SchemeResponse{200,
                           {{"Access-Control-Allow-Origin", "*"},
                            {"Cache-Control", "public, max-age=86400, immutable"},
                            {"ETag", name}},
                           bytes_of(bytes)});
    return;
  }

  auto answer = http_get(remote_url);
  if (!answer) {
    respond(failure(answer.error()));
    return;
  }
  if (answer->status >= 200 && answer->status < 300) {
    spawn([scope = RefreshScope(), file, bytes = answer->body] { write_cached_image(file, bytes); });
  }
  respond(SchemeResponse{200, {{"Access-Control-Allow-Origin", "*"}}, bytes_of(answer->body)});
}

// Image fetches wait on remote hosts (a page asks for dozens at once, and a
// dead host holds each one for the connect timeout), so they run on the
// network pool: the runtime's few workers stay free for the commands.
platform::SchemeHandler image_scheme_handler_in(std::filesystem::path cache_dir) {
  return [cache_dir = std::move(cache_dir)](platform::SchemeRequest request, platform::SchemeResponder respond) {
    spawn_network([cache_dir, request = std::move(request), respond = std::move(respond)] {
      serve_cached_image(request, respond, cache_dir);
    });
  };
}

platform::SchemeHandler image_scheme_handler() {
  return [](platform::SchemeRequest request, platform::SchemeResponder respond) {
    spawn_network([request = std::move(request), respond = std::move(respond)] {
      serve_cached_image(request, respond, app_data_dir() / "cache");
    });
  };
}

}  // namespace vemora

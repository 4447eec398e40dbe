// Remote images for the pages behind the URI scheme "app".
//
// The remote URL is the request's path and query without its leading "/",
// taken byte for byte. Its cache file is the lower-case hex MD5 of that URL
// in the directory "cache" under the data directory. A cached file is
// answered with 200 and the headers "Access-Control-Allow-Origin: *",
// "Cache-Control: public, max-age=86400, immutable" and "ETag: <name>";
// otherwise the image is fetched (http and https only, at most 30 s and
// 20 MiB), answered with 200 and "Access-Control-Allow-Origin: *", and kept
// in the cache when the remote status was 2xx (an error page passes
// through once but is never cached). The body streams into a temporary
// sibling ("<name>.part-<thread hash>-<n>") as it arrives, is kept in memory
// for the answer and renamed into place, so a reader never sees half an
// image. A cache file that cannot be written costs the copy, not the
// answer: the image is answered and no file stays. Temporary files that an ended
// process left behind are removed before the handler serves its first
// request. A failed fetch or read answers 500 with the error text. A path
// and query shorter than two characters answers 200 with nothing.
//
// `image_scheme_handler` is what the shell registers for scheme "app": it
// moves each request into its own task on the image pool (an image fetch
// must not hold a worker that a command needs) and returns at once. Files
// are never expired. Any thread may call `serve_cached_image`.
#pragma once

#include <filesystem>

#include "platform/uri_scheme.h"

namespace vemora {

// The handler for scheme "app", caching under app_data_dir() / "cache".
platform::SchemeHandler image_scheme_handler();

// The same handler over another cache directory (tests).
platform::SchemeHandler image_scheme_handler_in(std::filesystem::path cache_dir);

// Answers one request exactly once, on the calling thread.
void serve_cached_image(const platform::SchemeRequest& request, const platform::SchemeResponder& respond,
                        const std::filesystem::path& cache_dir);

// Removes the temporary siblings in `cache_dir`; failures ignored.
void remove_part_leftovers(const std::filesystem::path& cache_dir);

}  // namespace vemora

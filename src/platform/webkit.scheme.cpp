#include "platform/webkit.scheme.h"

#include <libsoup/soup.h>

#include <cstdio>
#include <memory>

#include "config/embedded_assets.h"
#include "platform/gtk.main_thread.h"
#include "platform/startup_trace.h"
#include "support/barrier.h"

namespace vemora::platform {
namespace {

void finish_with(WebKitURISchemeRequest* request, SchemeResponse response) {
  auto* bytes = new std::vector<std::uint8_t>(std::move(response.body));
  GBytes* data = g_bytes_new_with_free_func(
      bytes->data(), bytes->size(), [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, bytes);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(data);
  WebKitURISchemeResponse* answer = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(data)));
  webkit_uri_scheme_response_set_status(answer, static_cast<guint>(response.status), nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : response.headers) {
    if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0) {
      webkit_uri_scheme_response_set_content_type(answer, value.c_str());
    }
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(answer, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, answer);
  g_object_unref(answer);
  g_object_unref(stream);
  g_bytes_unref(data);
}

SchemeResponse embedded_response(const std::string& uri) {
  SchemeResponse response;
  try {
    response = serve_embedded_asset(path_of(uri));
  } catch (...) {
    log_internal_error("scheme");
    response.status = 500;
  }
  return response;
}

// Decompressing an asset takes milliseconds (the CJK font far more), and the
// page asks for many at start-up while the shell is busy with its own start:
// the decoding runs on GLib's worker threads, and only the answer comes back
// to the main loop, so one large file never holds up the others.
// With the start-up trace on, each request reports when the main loop saw
// it, when its file was decoded and when the answer was handed to WebKit.
struct LocalRequest {
  std::string uri;
  long long asked_ns = 0;
  long long decoded_ns = 0;
};

void decode_in_worker(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto* asked = static_cast<LocalRequest*>(data);
  auto* response = new SchemeResponse(embedded_response(asked->uri));
  if (tracing_startup()) asked->decoded_ns = monotonic_ns();
  g_task_return_pointer(task, response, [](gpointer p) { delete static_cast<SchemeResponse*>(p); });
}

void trace_answer(const LocalRequest& asked) {
  if (!tracing_startup()) return;
  std::fprintf(stderr, "startup-trace scheme %s %lld %lld %lld\n", path_of(asked.uri).c_str(), asked.asked_ns,
               asked.decoded_ns, monotonic_ns());
}

void finish_decoded(GObject*, GAsyncResult* result, gpointer data) {
  auto* request = static_cast<WebKitURISchemeRequest*>(data);
  std::unique_ptr<SchemeResponse> response(
      static_cast<SchemeResponse*>(g_task_propagate_pointer(G_TASK(result), nullptr)));
  finish_with(request, std::move(*response));
  trace_answer(*static_cast<const LocalRequest*>(g_task_get_task_data(G_TASK(result))));
  g_object_unref(request);
}

void answer_local(WebKitURISchemeRequest* request, gpointer) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  auto* asked = new LocalRequest{uri ? uri : "", tracing_startup() ? monotonic_ns() : 0};
  GTask* task = g_task_new(nullptr, nullptr, finish_decoded, g_object_ref(request));
  g_task_set_task_data(task, asked, [](gpointer p) { delete static_cast<LocalRequest*>(p); });
  g_task_run_in_thread(task, decode_in_worker);
  g_object_unref(task);
}

// One held request; the first answer finishes it, a responder dropped
// unanswered finishes it with 500.
class HeldRequest {
 public:
  explicit HeldRequest(WebKitURISchemeRequest* request) : request_(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))) {}
  HeldRequest(const HeldRequest&) = delete;
  HeldRequest& operator=(const HeldRequest&) = delete;
  ~HeldRequest() {
    if (!answered_.exchange(true)) {
      SchemeResponse failed;
      failed.status = 500;
      finish(std::move(failed));
    } else {
      release();
    }
  }
  void answer(SchemeResponse response) {
    if (answered_.exchange(true)) return;
    finish(std::move(response));
  }

 private:
  void finish(SchemeResponse response) {
    WebKitURISchemeRequest* request = request_;
    request_ = nullptr;
    post_to_main([request, response = std::move(response)]() mutable {
      finish_with(request, std::move(response));
      g_object_unref(request);
    });
  }
  void release() {
    if (request_ == nullptr) return;
    WebKitURISchemeRequest* request = request_;
    request_ = nullptr;
    post_to_main([request] { g_object_unref(request); });
  }
  WebKitURISchemeRequest* request_;
  std::atomic<bool> answered_{false};
};

// With the start-up trace on, the first request of an own scheme (the
// first picture a page asks for: its content has been rendered with its
// data) is reported as "startup-trace first-request SCHEME NS". Main thread.
void trace_first_request(const char* scheme) {
  static bool reported = false;
  if (!tracing_startup() || reported) return;
  reported = true;
  std::fprintf(stderr, "startup-trace first-request %s %lld\n", scheme ? scheme : "-", monotonic_ns());
}

void answer_async(WebKitURISchemeRequest* request, gpointer data) {
  trace_first_request(webkit_uri_scheme_request_get_scheme(request));
  const auto& handler = *static_cast<SchemeHandler*>(data);
  const char* uri_text = webkit_uri_scheme_request_get_uri(request);
  std::string uri = uri_text ? uri_text : "";
  auto held = std::make_shared<HeldRequest>(request);
  // A handler that throws drops its responder, which answers 500.
  guarded("scheme", [&] {
    SchemeRequest call{uri, path_and_query_of(uri)};
    handler(std::move(call), [held](SchemeResponse response) { held->answer(std::move(response)); });
  });
}

void mark_secure_and_cors(WebKitWebContext* context, const char* scheme) {
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
}

// Where the path begins: after "scheme://authority", or after "scheme:".
std::size_t path_start(std::string_view uri) {
  auto colon = uri.find(':');
  if (colon == std::string_view::npos) return 0;
  std::size_t at = colon + 1;
  if (uri.substr(at, 2) == "//") {
    auto slash = uri.find_first_of("/?#", at + 2);
    return slash == std::string_view::npos ? uri.size() : slash;
  }
  return at;
}

}  // namespace

void register_local_origin(WebKitWebContext* context) {
  webkit_web_context_register_uri_scheme(context, kLocalScheme, answer_local, nullptr, nullptr);
  mark_secure_and_cors(context, kLocalScheme);
}

void register_async_scheme(WebKitWebContext* context, const std::string& scheme, SchemeHandler handler) {
  auto* owned = new SchemeHandler(std::move(handler));
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), answer_async, owned,
                                         [](gpointer p) { delete static_cast<SchemeHandler*>(p); });
  mark_secure_and_cors(context, scheme.c_str());
}

bool is_local_origin_uri(std::string_view uri) {
  const std::string_view origin = kLocalOrigin;
  if (uri.substr(0, origin.size()) != origin) return false;
  return uri.size() == origin.size() || uri[origin.size()] == '/' || uri[origin.size()] == '?' ||
         uri[origin.size()] == '#';
}

std::string path_and_query_of(std::string_view uri) {
  std::string_view rest = uri.substr(path_start(uri));
  rest = rest.substr(0, rest.find('#'));
  std::string out(rest);
  if (out.empty() || out.front() != '/') out.insert(out.begin(), '/');
  return out;
}

std::string path_of(std::string_view uri) {
  std::string out = path_and_query_of(uri);
  return out.substr(0, out.find('?'));
}

}  // namespace vemora::platform

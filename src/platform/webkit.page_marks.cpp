#include "platform/webkit.page_marks.h"

#include <algorithm>
#include <cstdio>

#include "platform/startup_trace.h"
#include "support/barrier.h"

namespace vemora::platform {
namespace {

constexpr char kHandlerName[] = "vemoraMarks";

// Buffered, so marks made before the observer ran are reported too. The
// observer runs some time after the mark, so each message carries the mark's
// own time (ms since the epoch), which the shell turns into CLOCK_MONOTONIC.
constexpr const char* kMarkObserver = R"JS(
(() => {
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.vemoraMarks;
  if (!handler || typeof PerformanceObserver !== 'function') return;
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) handler.postMessage([entry.name, performance.timeOrigin + entry.startTime]);
  }).observe({ type: 'mark', buffered: true });
})();
)JS";

// Only names without blanks, so each line splits into its fields.
bool plain_name(const char* name) {
  if (name == nullptr || *name == '\0') return false;
  for (const char* c = name; *c != '\0'; ++c) {
    if (*c <= ' ') return false;
  }
  return true;
}

struct MarkTarget {
  std::string label;
  MarkListener listener;
};

void on_mark(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  const auto* target = static_cast<const MarkTarget*>(data);
  const long long now_ns = monotonic_ns();
  const double now_epoch_ms = static_cast<double>(g_get_real_time()) / 1000.0;
  JSCValue* message = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_array(message)) return;
  JSCValue* name_value = jsc_value_object_get_property_at_index(message, 0);
  JSCValue* time_value = jsc_value_object_get_property_at_index(message, 1);
  char* name = jsc_value_to_string(name_value);
  const double marked_epoch_ms = jsc_value_to_double(time_value);
  // The mark cannot lie in the future; a clock step makes it "now".
  const double ago_ms = std::max(0.0, now_epoch_ms - marked_epoch_ms);
  const std::string mark = name != nullptr ? name : "";
  if (tracing_startup() && plain_name(name)) {
    std::fprintf(stderr, "startup-trace mark %s %s %lld\n", target->label.c_str(), name,
                 now_ns - static_cast<long long>(ago_ms * 1e6));
  }
  g_free(name);
  g_object_unref(time_value);
  g_object_unref(name_value);
  if (target->listener) guarded("page mark", [&] { target->listener(mark); });
}

}  // namespace

void install_page_marks(WebKitUserContentManager* content, const std::string& label, MarkListener listener) {
  if (!tracing_startup() && !listener) return;
  WebKitUserScript* script = webkit_user_script_new(kMarkObserver, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  webkit_user_content_manager_register_script_message_handler(content, kHandlerName);
  g_signal_connect_data(
      content, "script-message-received::vemoraMarks", G_CALLBACK(on_mark), new MarkTarget{label, std::move(listener)},
      [](gpointer p, GClosure*) { delete static_cast<MarkTarget*>(p); }, GConnectFlags(0));
}

}  // namespace vemora::platform

#include "platform/webkit.bridge.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "platform/gtk.main_thread.h"
#include "platform/opener_scope.h"
#include "platform/startup_trace.h"
#include "platform/webkit.scheme.h"
#include "support/barrier.h"
#include "support/json_depth.h"

namespace vemora::platform {
namespace {

constexpr char kHandlerName[] = "vemora";

// Far deeper than any command's arguments or any event's payload; a value
// nested deeper would be copied and written recursively on the main thread.
constexpr std::size_t kMaxNesting = 256;

std::string too_deep_text(const char* what) {
  return std::string(what) + " nested deeper than " + std::to_string(kMaxNesting) + " levels";
}

struct BridgeTarget {
  GtkShell* shell;
  std::string label;
};

// A page's pending reply. Answered on the main thread, and only while the
// page that asked is still the window's page.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  std::string label;
  std::uint64_t generation;
};

// The first message of each page's scripts, every step of the splash
// sequence (html_status) and every reply dropped because its page has gone
// go to the start-up trace.
void trace_dropped_reply(const std::string& label) {
  if (tracing_startup()) std::fprintf(stderr, "startup-trace dropped-reply %s %lld\n", label.c_str(), monotonic_ns());
}

// A reply goes back as the message's error text, and the page's side of the
// bridge reads it as it reads every answer. A reply value would have to be
// made in a JavaScript context: the one a message arrives in is WebKit's,
// shared by the pages and let go by WebKit when idle, and a late answer
// that held it on made that answer the one to tear its VM down (or to
// allocate in it beside the VM that had replaced it), which crashed the
// program after reloads. So the shell keeps and makes nothing of any
// script context.
void answer(GtkShell& shell, PendingReply pending, bool ok, const std::string& body) {
  GtkWindowRecord* record = shell.find(pending.label);
  if (record != nullptr && record->page_generation == pending.generation) {
    const std::string text = (ok ? "1" : "0") + body;
    webkit_script_message_reply_return_error_message(pending.reply, text.c_str());
  } else {
    trace_dropped_reply(pending.label);
  }
  webkit_script_message_reply_unref(pending.reply);
}

// A one-shot answer that may be given from any thread.
std::function<void(bool, std::string)> answerer(GtkShell& shell, PendingReply pending) {
  auto once = std::make_shared<std::atomic<bool>>(false);
  return [&shell, pending, once](bool ok, std::string body) {
    if (once->exchange(true)) return;
    post_to_main([&shell, pending, ok, body = std::move(body)] { answer(shell, pending, ok, body); });
  };
}

std::string text_member(const nlohmann::json& message, const char* key) {
  auto it = message.find(key);
  return it != message.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string json_string(const std::string& text) { return nlohmann::json(text).dump(); }

Payload payload_of(const nlohmann::json& message) {
  if (auto bytes = message.find("bytes"); bytes != message.end() && bytes->is_string()) {
    gsize length = 0;
    guchar* raw = g_base64_decode(bytes->get<std::string>().c_str(), &length);
    std::vector<std::uint8_t> data(raw, raw + length);
    g_free(raw);
    return data;
  }
  if (auto args = message.find("args"); args != message.end()) return *args;
  return nlohmann::json::object();
}

void run_invoke(GtkShell& shell, GtkWindowRecord& record, const nlohmann::json& message,
                std::function<void(bool, std::string)> reply) {
  Invocation call{text_member(message, "cmd"), payload_of(message), record.label,
                  std::make_shared<Reply>(std::move(reply))};
  if (shell.invoke_handler()) {
    shell.invoke_handler()(shell, std::move(call));
  } else {
    call.reply->reject("Command " + call.command + " not found");
  }
}

std::atomic<std::uint64_t> next_listener_id{1};

// The shell's own page-side operations, for granted windows only.
void run_shell_operation(GtkShell& shell, GtkWindowRecord& record, const std::string& kind,
                         const nlohmann::json& message, const std::function<void(bool, std::string)>& reply) {
  if (!record.granted) {
    reply(false, "Command " + kind + " not allowed by ACL");
    return;
  }
  if (kind == "listen") {
    record.listened_events.insert(text_member(message, "event"));
    reply(true, std::to_string(next_listener_id++));
  } else if (kind == "unlisten") {
    auto it = record.listened_events.find(text_member(message, "event"));
    if (it != record.listened_events.end()) record.listened_events.erase(it);
    reply(true, "null");
  } else if (kind == "emit") {
    const std::string payload_text = text_member(message, "payload");
    if (!json_nests_within(payload_text, kMaxNesting)) {
      reply(false, too_deep_text("event payload"));
      return;
    }
    // Re-written so only well-formed JSON reaches the other pages' scripts.
    auto payload = nlohmann::json::parse(payload_text, nullptr, false);
    if (payload.is_discarded()) payload = nullptr;
    (void)shell.emit(text_member(message, "event"), payload.dump());
    reply(true, "null");
  } else if (kind == "start_dragging") {
    auto status = shell.start_dragging(record.label);
    reply(status.ok(), status.ok() ? "null" : status.error());
  } else if (kind == "open") {
    const std::string url = text_member(message, "url");
    if (!opener_allows(url)) {
      reply(false, "Not allowed to open url " + url);
      return;
    }
    (void)shell.open(url);
    reply(true, "null");
  } else {
    // Outside the grant, like any operation from a window without one.
    reply(false, "Command " + kind + " not allowed by ACL");
  }
}

void trace_first_message(GtkWindowRecord& record) {
  if (!tracing_startup() || record.traced) return;
  record.traced = true;
  std::fprintf(stderr, "startup-trace first-message %s %lld\n", record.label.c_str(), monotonic_ns());
}

void trace_splash_step(const GtkWindowRecord& record, const nlohmann::json& message) {
  if (!tracing_startup() || text_member(message, "cmd") != "html_status") return;
  auto args = message.find("args");
  std::string name = args != message.end() && args->is_object() ? text_member(*args, "name") : std::string();
  std::fprintf(stderr, "startup-trace html_status %s %s %lld\n", record.label.c_str(),
               name.empty() ? "-" : name.c_str(), monotonic_ns());
}

void handle_message(GtkShell& shell, GtkWindowRecord& record, const std::string& text,
                    const std::function<void(bool, std::string)>& respond) {
  if (!json_nests_within(text, kMaxNesting)) {
    respond(false, too_deep_text("bridge message"));
    return;
  }
  auto message = nlohmann::json::parse(text, nullptr, false);
  if (!message.is_object()) {
    respond(false, "malformed bridge message");
    return;
  }
  const std::string kind = text_member(message, "kind");
  if (kind == "invoke") {
    trace_splash_step(record, message);
    run_invoke(shell, record, message, respond);
  } else {
    run_shell_operation(shell, record, kind, message, respond);
  }
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto* target = static_cast<BridgeTarget*>(data);
  GtkShell& shell = *target->shell;
  GtkWindowRecord* record = shell.find(target->label);
  if (record == nullptr) return FALSE;
  const char* uri = webkit_web_view_get_uri(record->view);
  // Pages of other origins get no command at all.
  if (uri == nullptr || !is_local_origin_uri(uri)) return FALSE;
  trace_first_message(*record);

  webkit_script_message_reply_ref(reply);
  PendingReply pending{reply, record->label, record->page_generation};
  auto respond = answerer(shell, pending);
  char* text = jsc_value_to_string(value);
  const std::string message_text = text ? text : "";
  g_free(text);
  try {
    handle_message(shell, *record, message_text, respond);
  } catch (...) {
    respond(false, internal_error_text());  // ignored when the call was answered already
  }
  return TRUE;
}

}  // namespace

void install_bridge(GtkShell& shell, GtkWindowRecord& record, bool link_handling) {
  WebKitUserScript* script =
      webkit_user_script_new(bridge_script(link_handling).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(record.content, script);
  webkit_user_script_unref(script);
  webkit_user_content_manager_register_script_message_handler_with_reply(record.content, kHandlerName, nullptr);
  auto* target = new BridgeTarget{&shell, record.label};
  g_signal_connect_data(
      record.content, "script-message-with-reply-received::vemora", G_CALLBACK(on_message), target,
      [](gpointer p, GClosure*) { delete static_cast<BridgeTarget*>(p); }, GConnectFlags(0));
}

void deliver_event(GtkWindowRecord& record, const std::string& event, const std::string& payload_json) {
  if (!record.listened_events.count(event)) return;
  const char* uri = webkit_web_view_get_uri(record.view);
  if (uri == nullptr || !is_local_origin_uri(uri)) return;
  std::string script = "window.__VEMORA__&&window.__VEMORA__.__deliver(" + json_string(event) + "," +
                       (payload_json.empty() ? std::string("null") : payload_json) + ");";
  webkit_web_view_evaluate_javascript(record.view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace vemora::platform

/*
 * Gives a WebDriver session the program's existing view instead of a new one. `allow_automation`
 * ties one heap-held target to the context's signal, and when a session starts the same pointer
 * passes on to that session's signal. The target must therefore outlive both.
 */
#include "platform/webkit.automation.h"

#include <cstdlib>

namespace vemora::platform {
namespace {

struct AutomationTarget {
  std::function<WebKitWebView*()> main_view;
  std::string name;
  std::string version;
};

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
  // Asked anew for each request, so the callback can name whichever view is current by then.
  return static_cast<AutomationTarget*>(data)->main_view();
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* target = static_cast<AutomationTarget*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, target->name.c_str());
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), data);
}

}  // namespace

bool automation_requested() {
  const char* server = std::getenv("WEBKIT_INSPECTOR_SERVER");
  // A variable set to empty text counts as unset.
  return server != nullptr && *server != '\0';
}

void allow_automation(WebKitWebContext* context, std::function<WebKitWebView*()> main_view, const std::string& name,
                      const std::string& version) {
  webkit_web_context_set_automation_allowed(context, TRUE);
  auto* target = new AutomationTarget{std::move(main_view), name, version};  // lives as long as the context
  g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), target);
}

}  // namespace vemora::platform

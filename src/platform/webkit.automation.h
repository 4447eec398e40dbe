// Remote automation of the web views (WebDriver), for tests only.
//
// Active only when WEBKIT_INSPECTOR_SERVER is set: then the web context
// allows automation, every web view is created controlled by automation,
// and a session that asks for a web view gets the existing "main" view (the
// program never opens a further window). Without the variable none of this
// is switched on. Main thread only.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

namespace vemora::platform {

bool automation_requested();
void allow_automation(WebKitWebContext* context, std::function<WebKitWebView*()> main_view, const std::string& name,
                      const std::string& version);

}  // namespace vemora::platform

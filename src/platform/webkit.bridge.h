// The page-side bridge of one window.
//
// `install_bridge` gives a window's content manager the bridge script (run
// at document start, before the page's own scripts) and a script message
// handler with reply. Each message is a command call, or one of the shell's
// page-side operations (listen, unlisten, emit, start_dragging, open) that
// only granted windows may use. Messages are answered only for pages of the
// local origin. Main thread only.
//
// What a page sees, as `window.__VEMORA__`:
//   invoke(name, args = {})  -> Promise of the parsed JSON reply; rejects with
//                               the plain error text. An ArrayBuffer or typed
//                               array travels as raw bytes; other values as is.
//   listen(event, handler)   -> Promise of an unlisten function; the handler
//                               gets {event, payload}. once(event, handler)
//                               ends itself after the first delivery.
//   emit(event, payload), startDragging(), openUrl(url)
// A primary-button press on an element that itself carries the attribute
// `data-drag-region` starts a drag-move of its window. listen, unlisten,
// emit, start_dragging and open are the shell's own operations: outside the
// granted windows they reject with "Command NAME not allowed by ACL".
#pragma once

#include <string>

#include "platform/gtk.shell.h"

namespace vemora::platform {

void install_bridge(GtkShell& shell, GtkWindowRecord& record, bool link_handling);
// Hands one event to the page's listeners (main thread).
void deliver_event(GtkWindowRecord& record, const std::string& event, const std::string& payload_json);
// The script put into every page.
std::string bridge_script(bool link_handling);

}  // namespace vemora::platform

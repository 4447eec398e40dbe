// The window card that the shell draws itself around an opaque page.
//
// The store's windows are transparent and frameless: the card is the
// window, a rounded rectangle with a thin soft shadow in a margin around it.
// Drawn by the page, the shadow's half-transparent pixels darkened with every
// repaint, since the engine in software mode lays a repainted rectangle over
// its old picture instead of replacing it. So for a card window the page is
// opaque and inset by the margin, and the window paints the margin's shadow
// and clips the page to the card's corners; nothing half-transparent is left
// for the engine to lay over itself. The page learns of it from a mark on its
// root element and then draws neither the margin, the shadow nor the corners.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace vemora::platform {

// The attribute on the page's root element (`document.documentElement`)
// that tells it the window draws the card.
inline constexpr const char* kShellCardAttribute = "data-shell-card";

// Makes `window` (holding `view`, not yet added) a card window: the view
// opaque, inset by the shadow's width, and the window's drawing the card's.
void make_card_window(GtkWidget* window, WebKitWebView* view, WebKitUserContentManager* content, int width, int height);

}  // namespace vemora::platform

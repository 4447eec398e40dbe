// Creating the configured windows: frameless, transparent web-view windows.
#include <gdk/gdkkeysyms.h>

#include <algorithm>

#include "platform/gtk.shell.h"
#include "platform/gtk.window_card.h"
#include "platform/webkit.bridge.h"
#include "platform/webkit.page_marks.h"
#include "platform/webkit.scheme.h"
#include "support/barrier.h"

namespace vemora::platform {
namespace {

// The latest a deferred page waits for the first window's first paint.
constexpr guint kDeferredPageBoundMs = 2500;

struct WindowLink {
  GtkShell* shell;
  std::string label;
};

GtkWindowRecord* record_of(gpointer data) {
  auto* link = static_cast<WindowLink*>(data);
  return link->shell->find(link->label);
}

// Connects `handler` with a link to the window's record that lives as long
// as the connection.
template <typename Handler>
void connect(gpointer instance, const char* signal, Handler handler, GtkShell& shell, const std::string& label) {
  g_signal_connect_data(
      instance, signal, G_CALLBACK(handler), new WindowLink{&shell, label},
      [](gpointer p, GClosure*) { delete static_cast<WindowLink*>(p); }, GConnectFlags(0));
}

// Alt+F4 and the window manager's close both end the program from a
// closable window and do nothing in the others.
gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* link = static_cast<WindowLink*>(data);
  GtkWindowRecord* record = record_of(data);
  if (record != nullptr && record->closable) link->shell->exit(0);
  return TRUE;
}

gboolean on_key(GtkWidget* widget, GdkEventKey* event, gpointer data) {
  if (event->keyval != GDK_KEY_F4 || (event->state & GDK_MOD1_MASK) == 0) return FALSE;
  return on_delete(widget, nullptr, data);
}

gboolean on_configure(GtkWidget* widget, GdkEventConfigure* event, gpointer data) {
  GtkWindowRecord* record = record_of(data);
  if (record == nullptr) return FALSE;
  const int scale = std::max(1, gtk_widget_get_scale_factor(widget));
  Position now{event->x * scale, event->y * scale};
  if (record->last_position == now) return FALSE;
  record->last_position = now;
  auto listeners = record->moved_listeners;  // a listener may change the list
  for (auto& listener : listeners) guarded("window", [&] { listener(now); });
  return FALSE;
}

gboolean on_map(GtkWidget* widget, GdkEvent*, gpointer data) {
  GtkWindowRecord* record = record_of(data);
  if (record == nullptr || !record->position_for_map) return FALSE;
  gtk_window_move(GTK_WINDOW(widget), record->position_for_map->x, record->position_for_map->y);
  record->position_for_map.reset();
  return FALSE;
}

// The page's primary-button press, before the view hands it to the page.
gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  GtkWindowRecord* record = record_of(data);
  if (record == nullptr || event->button != GDK_BUTTON_PRIMARY || event->type != GDK_BUTTON_PRESS) return FALSE;
  record->held_press = HeldPress{event->time, static_cast<gint>(event->x_root), static_cast<gint>(event->y_root)};
  return FALSE;
}

gboolean on_button_release(GtkWidget*, GdkEventButton* event, gpointer data) {
  GtkWindowRecord* record = record_of(data);
  if (record != nullptr && event->button == GDK_BUTTON_PRIMARY) record->held_press.reset();
  return FALSE;
}

void on_destroy(GtkWidget*, gpointer data) {
  auto* link = static_cast<WindowLink*>(data);
  if (GtkWindowRecord* record = record_of(data)) ++record->page_generation;
  link->shell->forget_window(link->label);
}

void on_realize(GtkWidget* widget, gpointer data) {
  GtkWindowRecord* record = record_of(data);
  GdkWindow* gdk = gtk_widget_get_window(widget);
  if (record == nullptr || gdk == nullptr) return;
  gdk_window_set_decorations(gdk, GdkWMDecoration(0));
  int functions = GDK_FUNC_MOVE | GDK_FUNC_MINIMIZE;
  if (record->closable) functions |= GDK_FUNC_CLOSE;
  gdk_window_set_functions(gdk, GdkWMFunction(functions));
}

// A new page: late replies and event subscriptions of the old one lapse.
void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_STARTED && event != WEBKIT_LOAD_COMMITTED) return;
  if (GtkWindowRecord* record = record_of(data)) {
    ++record->page_generation;
    record->listened_events.clear();
  }
}

// No page zoom, whatever asks for it.
void on_zoom_changed(WebKitWebView* view, GParamSpec*, gpointer) {
  if (webkit_web_view_get_zoom_level(view) != 1.0) webkit_web_view_set_zoom_level(view, 1.0);
}

// Pages never open windows of their own.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// The bridge's message handler is reachable from every frame of a page, and
// its messages do not say which frame sent them: so a frame inside a page
// shows only pages of the local origin, and a remote frame cannot call
// commands through the page that holds it.
bool is_foreign_subframe(WebKitPolicyDecision* decision) {
  auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  if (webkit_response_policy_decision_is_main_frame_main_resource(response)) return false;
  WebKitURIRequest* request = webkit_response_policy_decision_get_request(response);
  const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  return uri == nullptr || !is_local_origin_uri(uri);
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  const bool refused = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ||
                       (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE && is_foreign_subframe(decision));
  if (!refused) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

WebKitSettings* shared_settings() {
  WebKitSettings* settings = webkit_settings_new();
  // Software rendering: the pages are light, and GL compositing costs a
  // third more memory for the same picture. Composited with the engine's
  // CPU painting (WEBKIT_SKIA_ENABLE_CPU_RENDERING, policy ALWAYS or
  // ON_DEMAND) the fades cost the page's main thread about half, but each
  // web process still holds some 45 MiB more (its GL compositor), and the
  // start-up is 100 ms longer unless its buffers are forced into shared memory.
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  return settings;
}

// A view shares `related`'s web process when given one.
WebKitWebView* new_view(WebKitWebContext* context, WebKitWebView* related, WebKitUserContentManager* content,
                        WebKitSettings* settings, bool automation) {
  if (related != nullptr) {
    return WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "user-content-manager", content,
                                        "settings", settings, "is-controlled-by-automation", automation ? TRUE : FALSE,
                                        nullptr));
  }
  return WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
                                      "settings", settings, "is-controlled-by-automation", automation ? TRUE : FALSE,
                                      nullptr));
}

void make_transparent(GtkWidget* window, WebKitWebView* view) {
  gtk_widget_set_app_paintable(window, TRUE);
  GdkScreen* screen = gtk_widget_get_screen(window);
  if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(window, rgba);
  GdkRGBA clear{0, 0, 0, 0};
  webkit_web_view_set_background_color(view, &clear);
}

}  // namespace

void GtkShell::create_windows(WebKitWebContext* web_context, bool link_handling, bool automation) {
  WebKitSettings* settings = shared_settings();
  WebKitWebView* first = nullptr;
  bool any_deferred = false;
  for (const WindowSpec& spec : context_.windows) {
    auto record = std::make_unique<GtkWindowRecord>();
    record->label = spec.label;
    record->closable = spec.closable;
    record->granted = std::count(context_.granted_windows.begin(), context_.granted_windows.end(), spec.label) > 0;
    record->content = webkit_user_content_manager_new();
    install_bridge(*this, *record, link_handling);
    // The first window's page reports its first paint; the deferred pages
    // load then, or after the bound should it never come.
    MarkListener on_mark;
    if (first == nullptr) {
      on_mark = [this](const std::string& name) {
        if (name == kFirstPaintMark) load_deferred_pages();
      };
    }
    install_page_marks(record->content, spec.label, std::move(on_mark));
    // Views share the first view's web process unless they have their own;
    // WebKit refuses a related view under automation, so automated runs give
    // each view its own.
    WebKitWebView* related = spec.own_web_process || automation ? nullptr : first;
    record->view = new_view(web_context, related, record->content, settings, automation);
    g_object_unref(record->content);  // the view holds it from here on

    record->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(record->window);
    gtk_window_set_decorated(window, FALSE);
    gtk_window_set_resizable(window, FALSE);
    gtk_window_set_default_size(window, static_cast<gint>(spec.width), static_cast<gint>(spec.height));
    gtk_widget_set_size_request(GTK_WIDGET(record->view), static_cast<gint>(spec.width),
                                static_cast<gint>(spec.height));
    if (spec.title) gtk_window_set_title(window, spec.title->c_str());
    if (spec.centred) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    if (spec.owner) {
      if (GtkWindowRecord* owner = find(*spec.owner)) gtk_window_set_transient_for(window, GTK_WINDOW(owner->window));
    }
    if (spec.always_on_top) gtk_window_set_keep_above(window, TRUE);
    make_transparent(record->window, record->view);
    if (spec.shell_draws_card) {
      make_card_window(record->window, record->view, record->content, static_cast<int>(spec.width),
                       static_cast<int>(spec.height));
    }
    gtk_container_add(GTK_CONTAINER(record->window), GTK_WIDGET(record->view));
    if (spec.shell_takes_drops) gtk_drag_dest_unset(GTK_WIDGET(record->view));

    connect(record->window, "delete-event", on_delete, *this, spec.label);
    connect(record->window, "key-press-event", on_key, *this, spec.label);
    connect(record->window, "configure-event", on_configure, *this, spec.label);
    connect(record->window, "map-event", on_map, *this, spec.label);
    connect(record->window, "destroy", on_destroy, *this, spec.label);
    connect(record->window, "realize", on_realize, *this, spec.label);
    connect(record->view, "load-changed", on_load_changed, *this, spec.label);
    connect(record->view, "button-press-event", on_button_press, *this, spec.label);
    connect(record->view, "button-release-event", on_button_release, *this, spec.label);
    g_signal_connect(record->view, "create", G_CALLBACK(on_create), nullptr);
    g_signal_connect(record->view, "notify::zoom-level", G_CALLBACK(on_zoom_changed), nullptr);
    g_signal_connect(record->view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);

    // Only a page that shares the first page's web process waits.
    const std::string page = std::string(kLocalOrigin) + spec.page;
    if (spec.page_after_first_paint && related != nullptr) {
      record->deferred_page = page;
      any_deferred = true;
    } else {
      webkit_web_view_load_uri(record->view, page.c_str());
    }
    if (first == nullptr) first = record->view;
    GtkWidget* widget = record->window;
    windows_[spec.label] = std::move(record);
    remember_label(spec.label, true);
    gtk_widget_show_all(widget);
  }
  g_object_unref(settings);
  if (any_deferred) {
    g_timeout_add(
        kDeferredPageBoundMs,
        [](gpointer self) -> gboolean {
          static_cast<GtkShell*>(self)->load_deferred_pages();
          return G_SOURCE_REMOVE;
        },
        this);
  }
}

}  // namespace vemora::platform

// The floor of the start-up benchmark: a bare program that opens three
// WebKitGTK windows with the store's window settings (frameless, RGBA,
// transparent page, software rendering, one shared web process), each
// loading one static page. Reports the first script message of the first
// page like the store's start-up trace, then its first paint as the store's
// frame marks its own (the engine's first contentful paint) in the trace's
// "mark main frame-first-paint" line, and closes the second window
// 3.7 s after its page loaded, as the store's splash sequence does.
// Variants for choosing the settings: --gl (hardware acceleration on
// demand) and --own-processes (one web process per window). With --slides
// the first page slides pictures as the store's first page does (see
// kSlidesPage): the idle floor of bench/idle.py. With --content DIR the
// first window loads DIR/index.html from the disk instead, a still copy of
// the store's first page that bench/page_snapshot.py writes, and sends the
// same two messages from a user script: the floor shows what the store
// shows, without the store's script.
//   c++ -std=c++20 startup_floor.cpp $(pkg-config --cflags --libs webkit2gtk-4.1)
#include <gtk/gtk.h>
#include <time.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The page's two messages: its first script, then its first paint.
#define FLOOR_MESSAGES                                                                                                    \
  "const floor = window.webkit.messageHandlers.floor; floor.postMessage('ready');"                                        \
  "new PerformanceObserver((list) => { const paint = list.getEntries().find((e) => e.name === 'first-contentful-paint');" \
  " if (paint) floor.postMessage(performance.timeOrigin + paint.startTime); }).observe({type: 'paint', buffered: true});"

const char* kPage =
    "<!DOCTYPE html><html><head><meta charset='utf-8'><style>body{margin:0;background:transparent}"
    "div{margin:3px;height:calc(100vh - 6px);background:#fff;border-radius:12px}</style></head>"
    "<body><div>floor</div><script>" FLOOR_MESSAGES "</script></body></html>";

// The pictures are drawn once into blobs, so the page decodes images as the
// store does and paints nothing but the banner's moves. The banner strip is
// in view: five pictures of the development catalogue's banner size (640 x
// 240 px) shown in 632 x 250 px, moved by a plain 5 s timer with 0.5 s
// transitions. The showcase's covers (480 x 270 px in 600 x 334 px) lie
// further down the page, out of view as on the store's first screen, and
// stay still as the store's do while out of view.
const char* kSlidesPage =
    "<!DOCTYPE html><html><head><meta charset='utf-8'><style>body{margin:0;background:transparent}"
    "#page{margin:3px;height:calc(100vh - 6px);background:#fff;border-radius:12px;padding:20px;box-sizing:border-box;"
    "overflow:hidden auto}"
    ".view{overflow:hidden;border-radius:8px}.strip{display:flex;height:100%}"
    ".strip div{background-size:cover;background-position:center}</style></head>"
    "<body><div id='page'><div class='view' style='width:632px;height:250px'></div>"
    "<div class='view' style='width:600px;height:334px;margin-top:900px'></div></div><script>"
    "const floor = window.webkit.messageHandlers.floor; floor.postMessage('ready');"
    "const colours = [['#1040dd', '#70d0ff'], ['#dd4010', '#ffd070'], ['#10a040', '#d0ff70'], ['#a010c0', '#f0a0ff'],"
    " ['#c0a010', '#fff0a0']];"
    "const drawn = (width, height, count) => Promise.all(colours.slice(0, count).map(([a, b]) => {"
    " const c = document.createElement('canvas'); c.width = width; c.height = height; const g = c.getContext('2d');"
    " const fill = g.createLinearGradient(0, 0, width, height); fill.addColorStop(0, a); fill.addColorStop(1, b);"
    " g.fillStyle = fill; g.fillRect(0, 0, width, height);"
    " return new Promise((done) => c.toBlob((blob) => done(URL.createObjectURL(blob)))); }));"
    "function strip(view, urls) { const strip = document.createElement('div'); strip.className = 'strip';"
    " view.appendChild(strip); const width = view.offsetWidth;"
    " for (const url of urls) { const one = document.createElement('div'); one.style.flex = `0 0 ${width}px`;"
    " one.style.backgroundImage = `url(${url})`; strip.appendChild(one); } return [strip, width]; }"
    "function slide(view, seconds, urls) { const [moving, width] = strip(view, urls);"
    " moving.style.transition = `transform ${seconds}s`;"
    " let shown = 0; const next = () => { shown = (shown + 1) % urls.length;"
    " moving.style.transform = `translateX(${-width * shown}px)`; setTimeout(next, 5000); }; setTimeout(next, 5000); }"
    "Promise.all([drawn(640, 240, 5), drawn(480, 270, 3)]).then(([banners, covers]) => {"
    " const [banner, showcase] = document.querySelectorAll('.view');"
    " slide(banner, 0.5, banners); strip(showcase, covers); });"
    "</script></body></html>";

GtkWidget* windows[3];
bool traced = false;

gboolean close_second(gpointer) {
  gtk_widget_destroy(windows[1]);
  return G_SOURCE_REMOVE;
}

long long monotonic_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// The paint message carries its own time (ms since the epoch), taken back
// to CLOCK_MONOTONIC as the store's shell does with its page marks.
void trace_paint(JSCValue* value) {
  const long long now = monotonic_ns();
  const double ago_ms = static_cast<double>(g_get_real_time()) / 1000.0 - jsc_value_to_double(value);
  std::fprintf(stderr, "startup-trace mark main frame-first-paint %lld\n",
               now - static_cast<long long>((ago_ms > 0 ? ago_ms : 0) * 1e6));
}

void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  const long index = reinterpret_cast<long>(data);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (jsc_value_is_number(value)) {
    if (index == 0) trace_paint(value);
    return;
  }
  if (index == 0 && !traced) {
    traced = true;
    std::fprintf(stderr, "startup-trace first-message main %lld\n", monotonic_ns());
  }
  if (index == 1) g_timeout_add(3700, close_second, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  setenv("GDK_BACKEND", "x11", 1);
  bool gl = false;
  bool own_processes = false;
  bool slides = false;
  const char* content_dir = nullptr;
  for (int i = 1; i < argc; ++i) {
    gl = gl || std::strcmp(argv[i], "--gl") == 0;
    own_processes = own_processes || std::strcmp(argv[i], "--own-processes") == 0;
    slides = slides || std::strcmp(argv[i], "--slides") == 0;
    if (std::strcmp(argv[i], "--content") == 0 && i + 1 < argc) content_dir = argv[++i];
  }
  gtk_init(&argc, &argv);
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_hardware_acceleration_policy(
      settings, gl ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  const int sizes[3][2] = {{1086, 686}, {1086, 686}, {600, 400}};
  WebKitWebView* first = nullptr;
  for (long i = 0; i < 3; ++i) {
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler(content, "floor");
    if (i == 0 && content_dir) {
      WebKitUserScript* messages = webkit_user_script_new(FLOOR_MESSAGES, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                          WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr);
      webkit_user_content_manager_add_script(content, messages);
      webkit_user_script_unref(messages);
    }
    g_signal_connect(content, "script-message-received::floor", G_CALLBACK(on_message), reinterpret_cast<gpointer>(i));
    WebKitWebView* view =
        first && !own_processes
            ? WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", first, "user-content-manager", content,
                                           "settings", settings, nullptr))
            : WEBKIT_WEB_VIEW(
                  g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, "settings", settings, nullptr));
    if (!first) first = view;
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view, &clear);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    windows[i] = window;
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    gtk_widget_set_app_paintable(window, TRUE);
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window)))
      gtk_widget_set_visual(window, rgba);
    gtk_widget_set_size_request(GTK_WIDGET(view), sizes[i][0], sizes[i][1]);
    if (i > 0) gtk_window_set_transient_for(GTK_WINDOW(window), GTK_WINDOW(windows[0]));
    if (i == 1) gtk_window_set_keep_above(GTK_WINDOW(window), TRUE);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    if (i == 0 && content_dir) {
      gchar* uri = g_filename_to_uri((std::string(content_dir) + "/index.html").c_str(), nullptr, nullptr);
      webkit_web_view_load_uri(view, uri);
      g_free(uri);
    } else {
      webkit_web_view_load_html(view, i == 0 && slides ? kSlidesPage : kPage, "floor://localhost/");
    }
    gtk_widget_show_all(window);
    if (i == 2) gtk_widget_hide(window);
  }
  gtk_main();
  return 0;
}

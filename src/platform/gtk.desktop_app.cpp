/*
 * Runs the desktop program on GTK's main loop. The builder calls only store callbacks; run then
 * claims the single instance, opens the display, prepares the web context, creates the shell and
 * its windows, calls the setup hook and enters the loop. A second launch leaves before GTK is
 * touched, and the schemes are registered before a window can load a page. Later launches arrive
 * on a watched descriptor and reach the stored callback from the same loop.
 */
#include <glib-unix.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/desktop_app.h"
#include "platform/gtk.main_thread.h"
#include "platform/gtk.shell.h"
#include "platform/single_instance.h"
#include "platform/startup_trace.h"
#include "platform/webkit.automation.h"
#include "platform/webkit.context.h"
#include "support/barrier.h"
#include "platform/webkit.scheme.h"

namespace vemora::platform {
namespace {

// The setup hook holds the main loop: no page request is answered meanwhile.
void trace_setup(const char* moment) {
  if (tracing_startup()) std::fprintf(stderr, "startup-trace setup-%s %lld\n", moment, monotonic_ns());
}

// The kernel ends each argument with a NUL, so "app", NUL, "-x", NUL gives two entries, and an
// empty argument stays as an empty entry. If the file cannot be read, the list is empty.
SecondLaunch this_launch() {
  SecondLaunch launch;
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t start = 0;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i] != '\0') continue;
    launch.args.push_back(all.substr(start, i - start));
    start = i + 1;
  }
  // With a null buffer getcwd allocates the text itself, hence the free; on failure the folder
  // stays empty.
  if (char* cwd = getcwd(nullptr, 0)) {
    launch.working_dir = cwd;
    std::free(cwd);
  }
  return launch;
}

// Every window's icon, and the default of any window made later.
void set_program_icon(const IconImage& icon) {
  // The pixbuf reads the bytes by these dimensions, so the size must match exactly: 256 x 256
  // needs 262144. The product starts as size_t to avoid 32-bit overflow.
  if (icon.width == 0 || icon.rgba.size() != std::size_t{icon.width} * icon.height * 4) return;
  // Copies the pixels, so the pixbuf does not depend on the icon's buffer.
  GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                                static_cast<int>(icon.height), static_cast<int>(icon.width * 4));
  gtk_window_set_default_icon(pixbuf);
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item != nullptr; item = item->next) gtk_window_set_icon(GTK_WINDOW(item->data), pixbuf);
  // Only the list is ours to free; the windows in it are not.
  g_list_free(windows);
  g_object_unref(pixbuf);
  g_bytes_unref(bytes);
}

// The windows get their icon once the loop runs, not as they are made:
// handing a window its 256 px icon costs the main thread about 10 ms (the
// icon and the pixmap GTK makes of it go to the X server), and made with
// the windows that held back the first page's request by some 30 ms. Idle
// then, the loop has nothing else to do: the web processes are starting.
void set_program_icon_when_idle(const IconImage& icon) {
  // The callback gets a bare pointer, so the icon must outlive the wait; run passes the one in its
  // own context_ member.
  g_idle_add_full(
      G_PRIORITY_LOW,
      [](gpointer data) -> gboolean {
        guarded("window icon", [data] { set_program_icon(*static_cast<const IconImage*>(data)); });
        return G_SOURCE_REMOVE;
      },
      const_cast<IconImage*>(&icon), nullptr);
}

class GtkDesktopApp : public DesktopApp {
 public:
  void single_instance(SecondInstanceCallback callback) override { second_instance_ = std::move(callback); }
  void register_uri_scheme(const std::string& scheme, SchemeHandler handler) override {
    schemes_.emplace_back(scheme, std::move(handler));
  }
  void setup(SetupHook hook) override { setup_ = std::move(hook); }
  void opener_link_handling(bool on) override { link_handling_ = on; }
  void invoke_handler(InvokeHandler handler) override { invoke_ = std::move(handler); }

  Result<RunOutcome> run(AppContext context) override {
    context_ = std::move(context);
    // Without a registered callback nothing is claimed, owner_ stays null and several instances
    // may run.
    if (second_instance_) {
      auto claim = claim_single_instance(context_.identifier, this_launch());
      if (!claim) return make_error("single instance: " + claim.error());
      if (std::holds_alternative<HandedOver>(*claim)) return RunOutcome{0, true};
      owner_ = std::move(std::get<std::unique_ptr<InstanceOwner>>(*claim));
    }
    // Window positions exist on X11 only.
    setenv("GDK_BACKEND", "x11", 1);
    // GDK reads the backend variable when it opens the display, so it has to be set before this
    // call.
    if (!gtk_init_check(nullptr, nullptr)) return make_error("cannot open the display");
    mark_main_thread();

    WebKitWebContext* web = make_web_context();
    register_local_origin(web);
    // The handlers are moved out of schemes_, so run serves for one call.
    for (auto& [scheme, handler] : schemes_) register_async_scheme(web, scheme, std::move(handler));
    shell_ = std::make_unique<GtkShell>(context_);
    shell_->set_invoke_handler(invoke_);
    const bool automation = automation_requested();
    if (automation) {
      allow_automation(
          web,
          [this]() -> WebKitWebView* {
            // Looked up at each request, because the windows do not exist yet when this is
            // registered.
            GtkWindowRecord* main = shell_->find("main");
            return main ? main->view : nullptr;
          },
          context_.product_name.value_or(context_.identifier), context_.version.value_or(""));
    }
    // The watch callback uses shell_, so the shell has to exist first.
    watch_second_launches();
    shell_->create_windows(web, link_handling_, automation);
    if (setup_) {
      trace_setup("begin");
      auto status = guarded_result([&] { return setup_(*shell_, context_); });
      trace_setup("end");
      // A failed hook ends run before the loop starts, although the windows have been created.
      if (!status) return make_error("setup hook: " + status.error());
    }
    set_program_icon_when_idle(context_.icon);
    return RunOutcome{shell_->run_loop(), false};
  }

 private:
  static gboolean on_second_launch(gint, GIOCondition, gpointer data) {
    auto* self = static_cast<GtkDesktopApp*>(data);
    guarded("single instance", [self] {
      if (auto launch = self->owner_->accept_second_launch()) {
        self->second_instance_(*self->shell_, std::move(launch->args), std::move(launch->working_dir));
      }
    });
    // Keeps the watch in place for further launches, also when this one yielded nothing.
    return G_SOURCE_CONTINUE;
  }

  void watch_second_launches() {
    if (owner_) g_unix_fd_add(owner_->fd(), G_IO_IN, on_second_launch, this);
  }

  AppContext context_;
  SecondInstanceCallback second_instance_;
  std::vector<std::pair<std::string, SchemeHandler>> schemes_;
  SetupHook setup_;
  bool link_handling_ = false;
  InvokeHandler invoke_;
  // Declared before shell_, so the shell is destroyed first.
  std::unique_ptr<InstanceOwner> owner_;
  std::unique_ptr<GtkShell> shell_;
};

}  // namespace

std::unique_ptr<DesktopApp> make_desktop_app() { return std::make_unique<GtkDesktopApp>(); }

}  // namespace vemora::platform

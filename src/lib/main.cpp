// The program's entry: assembles the desktop application, builds the
// configuration on a thread of its own and runs until an exit is asked for.
#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <optional>

#include "api/image_cache.h"
#include "config/app_config.h"
#include "lib/configured_identity.h"
#include "lib/dispatcher.h"
#include "lib/setup.h"
#include "lib/subsystem_seams.h"
#include "platform/desktop_app.h"
#include "platform/file_icon.h"
#include "platform/heap_arenas.h"
#include "utils/program/file_icon_source.h"

namespace vemora {
namespace {

constexpr std::size_t kContextStack = 8 * 1024 * 1024;
constexpr int kFatalExit = 101;

[[noreturn]] void end_process(int code) {
  std::fflush(nullptr);
  // Worker threads of the runtime may still be blocked; they end with us.
  _exit(code);
}

[[noreturn]] void fatal(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  end_process(kFatalExit);
}

struct ContextBuild {
  std::optional<platform::AppContext> context;
};

void* build_context(void* data) {
  auto* build = static_cast<ContextBuild*>(data);
  try {
    build->context = generate_context();
  } catch (const std::exception&) {
    build->context.reset();
  }
  return nullptr;
}

// generate_context on a thread with an 8 MiB stack, joined.
platform::AppContext context_on_own_thread() {
  ContextBuild build;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextStack);
  pthread_t thread;
  const int error = pthread_create(&thread, &attr, build_context, &build);
  pthread_attr_destroy(&attr);
  if (error != 0) fatal(std::string("unable to create thread with 8MiB stack: ") + std::strerror(error));
  pthread_join(thread, nullptr);
  if (!build.context) fatal("error while creating the generated application configuration");
  return std::move(*build.context);
}

[[noreturn]] void run() {
  auto app = platform::make_desktop_app();
  set_file_icon_source(platform::extract_file_icon);
  bind_subsystem_seams();
  app->single_instance(on_second_instance);
  app->register_uri_scheme("app", image_scheme_handler());
  app->setup(setup_app);
  app->opener_link_handling(true);
  app->invoke_handler(dispatch);

  platform::AppContext context = context_on_own_thread();
  set_configured_identity({context.product_name, context.version});
  auto outcome = app->run(std::move(context));
  if (!outcome) fatal("error while running the application: " + outcome.error());
  end_process(outcome->exit_code);
}

[[noreturn]] void main_entry() {
  platform::limit_heap_arenas();
  run();
}

}  // namespace
}  // namespace vemora

int main() { vemora::main_entry(); }

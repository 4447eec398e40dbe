/*
 * Holds the command rows in one static vector and finds them by name. The dispatcher looks up each
 * incoming call with find_command and takes everything else from the row it gets: the runs value
 * selects the main thread, a pool or a separate thread, the argument list drives the reading of
 * the payload, and the body receives the arguments that were read. Work handed to another thread
 * carries only a pointer to the row, so the vector must not change once it is built.
 */
#include "lib/command_table.h"

#include "api/app_cache.h"
#include "api/component_cache.h"
#include "api/list_commands.h"
#include "lib/inline_commands.h"
#include "lib/window_commands.h"
#include "utils/database/migrate_command.h"
#include "utils/database/settings.h"
#include "utils/download/download_commands.h"
#include "utils/download/download_list.h"
#include "utils/download/push_threads.h"
#include "utils/program/program_commands.h"
#include "utils/program/refresh_programs.h"

namespace vemora {
namespace {

// A null body marks a command whose module has not been built yet. Bodies
// that reach the catalogue run on the network pool; bodies that wait on the
// user, the registry or another process run on the wait pool; installer and
// uninstaller runs on threads of their own.
const std::vector<CommandSpec>& table() {
  // Built on the first lookup and const from then on. The argument names are the keys read from
  // the call's payload, and a body fetches its values by the same key and type:
  // set_window_corner_radius declares hwndValue as integer and radius as int32, and reads them
  // with args.integer and args.int32. A key or type changed here therefore has to change in the
  // body as well. An inline_main body holds up the main thread until it returns, so one that may
  // block belongs under another runs value; setting_choose_dir, download_install and uninstall get
  // a thread each for that long.
  static const std::vector<CommandSpec> rows = {
      {"exit", {}, Runs::inline_main, commands::exit},
      {"minimize", {}, Runs::inline_main, commands::minimize},
      {"dragging", {{"name", ArgType::string}}, Runs::inline_main, commands::dragging},
      {"set_window_corner_radius",
       {{"hwndValue", ArgType::integer}, {"radius", ArgType::int32}},
       Runs::inline_main,
       commands::set_window_corner_radius},
      {"is_windows_7", {}, Runs::task, commands::is_windows_7},
      {"is_start", {}, Runs::task, commands::is_start},
      {"version_data", {}, Runs::task, commands::version_data},
      {"setting_data", {}, Runs::task, commands::setting_data},
      {"setting_show", {}, Runs::task, commands::setting_show},
      {"setting_hide", {}, Runs::task, commands::setting_hide},
      {"setting_choose_dir", {}, Runs::own_thread, commands::setting_choose_dir},
      {"setting_save",
       {{"downloadPath", ArgType::string}, {"speedLimit", ArgType::integer}, {"speedLimitValue", ArgType::integer}},
       Runs::task,
       commands::setting_save},
      {"app_data", {{"appId", ArgType::integer}}, Runs::network_task, commands::app_data},
      {"app_data_get_cache", {{"appId", ArgType::integer}}, Runs::network_task, commands::app_data_get_cache},
      {"category_data", {}, Runs::network_task, commands::category_data},
      {"game_category_data", {}, Runs::network_task, commands::game_category_data},
      {"category_app_data",
       {{"category", ArgType::integer}, {"size", ArgType::integer}, {"page", ArgType::integer}},
       Runs::network_task,
       commands::category_app_data},
      {"search_data",
       {{"keyword", ArgType::string}, {"size", ArgType::integer}, {"page", ArgType::integer}},
       Runs::network_task,
       commands::search_data},
      {"search_suggest_data",
       {{"keyword", ArgType::string}, {"size", ArgType::integer}, {"page", ArgType::integer}},
       Runs::network_task,
       commands::search_suggest_data},
      {"guest_data",
       {{"cateId", ArgType::integer},
        {"size", ArgType::integer},
        {"page", ArgType::integer},
        {"exclude", ArgType::integer}},
       Runs::network_task,
       commands::guest_data},
      {"more_data", {{"size", ArgType::integer}, {"page", ArgType::integer}}, Runs::network_task, commands::more_data},
      {"html_status", {{"name", ArgType::string}}, Runs::task, commands::html_status},
      {"open_url", {{"url", ArgType::string}}, Runs::task, commands::open_url},
      {"component_data",
       {{"componentCode", ArgType::string}, {"size", ArgType::unsigned_integer}, {"page", ArgType::unsigned_integer}},
       Runs::network_task,
       commands::component_data},
      {"download_data", {}, Runs::task, commands::download_data},
      {"download_start",
       {{"appId", ArgType::integer}, {"needLaunch", ArgType::boolean}},
       Runs::network_task,
       commands::download_start},
      {"download_start_smart",
       {{"appId", ArgType::integer}, {"needLaunch", ArgType::boolean}},
       Runs::network_task,
       commands::download_start_smart},
      {"download_pause", {{"appId", ArgType::integer}}, Runs::wait_task, commands::download_pause},
      {"download_pause_all", {}, Runs::wait_task, commands::download_pause_all},
      {"download_resume", {{"appId", ArgType::integer}}, Runs::network_task, commands::download_resume},
      {"download_resume_all", {}, Runs::wait_task, commands::download_resume_all},
      {"download_del", {{"appId", ArgType::integer}}, Runs::wait_task, commands::download_del},
      {"download_del_all", {}, Runs::wait_task, commands::download_del_all},
      {"download_install", {{"appId", ArgType::integer}}, Runs::own_thread, commands::download_install},
      {"download_folder", {}, Runs::wait_task, commands::download_folder},
      {"download_open", {{"appId", ArgType::integer}}, Runs::wait_task, commands::download_open},
      {"open_installed_app", {{"appName", ArgType::string}}, Runs::wait_task, commands::open_installed_app},
      {"program_init", {}, Runs::wait_task, commands::program_init},
      {"update_init", {}, Runs::network_task, commands::update_init},
      {"update_all", {}, Runs::network_task, commands::update_all},
      {"uninstall", {{"name", ArgType::string}}, Runs::own_thread, commands::uninstall},
      {"start_force_push_thread", {{"appId", ArgType::integer}}, Runs::task, commands::start_force_push_thread},
      {"stop_force_push_thread", {{"appId", ArgType::integer}}, Runs::wait_task, commands::stop_force_push_thread},
      {"get_active_push_threads", {}, Runs::task, commands::get_active_push_threads},
      {"migrate_database", {}, Runs::task, commands::migrate_database},
  };
  return rows;
}

}  // namespace

// The span views the static vector without copying it, so it stays usable until static objects are
// destroyed at exit.
std::span<const CommandSpec> command_table() { return table(); }

// Scans the rows in order and compares the whole name, so "Exit" does not find "exit". Names have
// to be unique, because the first match wins and a second row of the same name would never be
// reached. The returned pointer aims into the static vector, which is why the dispatcher can
// capture it in work that runs after the lookup has returned.
const CommandSpec* find_command(std::string_view name) {
  for (const CommandSpec& spec : table()) {
    if (spec.name == name) return &spec;
  }
  // Null makes invoke_handler return false, and dispatch then rejects the call as not found.
  return nullptr;
}

}  // namespace vemora

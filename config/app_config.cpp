#include "config/app_config.h"

#include "config/program_icon.h"

namespace vemora {
namespace {

constexpr char kProductName[] = "澄澜应用商店";

std::vector<platform::WindowSpec> window_table() {
  platform::WindowSpec main;
  main.label = "main";
  main.page = "/";  // the store page opens at the origin root (its loading veil depends on it)
  main.title = kProductName;
  main.width = 1086;
  main.height = 686;
  main.centred = true;
  main.shell_draws_card = true;

  platform::WindowSpec start;
  start.label = "start";
  start.page = "/start/index.html";
  start.width = 1086;
  start.height = 686;
  start.centred = true;
  start.owner = "main";
  start.always_on_top = true;
  start.closable = false;
  start.shell_takes_drops = true;
  // The splash plays its animation while the store page starts: on a core
  // of its own, and its memory goes when it closes.
  start.own_web_process = true;

  platform::WindowSpec setting;
  setting.label = "setting";
  setting.page = "/setting";
  setting.width = 600;
  setting.height = 400;
  setting.owner = "main";
  setting.closable = false;
  setting.shell_takes_drops = true;
  // Hidden until asked for: its page loads once the store has painted.
  setting.page_after_first_paint = true;
  setting.shell_draws_card = true;

  return {main, start, setting};
}

}  // namespace

platform::AppContext generate_context() {
  platform::AppContext context;
  context.product_name = kProductName;
  context.version = "1.0.2";
  context.identifier = "VemoraStore";
  context.config_file_name = "config/app_config.cpp";
  context.windows = window_table();
  context.granted_windows = {"main"};
  context.icon = load_program_icon();
  return context;
}

}  // namespace vemora

// Installing a downloaded app: run its verified installer, wait for it and
// everything it starts, record the outcome and tell the pages.
//
// The run works on the app's `download` row with one connection:
//
//   claim the app (install_guard.h)  ->  install_status 1  ->  push thread
//   -> installer file verified?  no: 3 + "安装文件不存在"
//   -> started?                  no: 3 + "启动安装程序失败: " + reason
//   -> exit code 0?              no: 3 + "安装进程异常退出（退出码: N）"
//   -> a program registered during the run with the catalogue's version
//      and an executable?        yes: 2 + its name; no: 0
//
// `install_program` is written only with status 2 and `error` only with 3;
// every write names only the columns it changes. The claim ends as soon
// as the outcome is written. A failure then stops the push thread, sends
// the download list and sends "install_error" (`InstallErrorPayload`); a
// success refreshes the program list, pauses 100 ms, stops the push thread
// and sends the download list. Store failures end the run with their text
// (the push thread is stopped first); the installer's own failures are no
// error of the run. It blocks its caller for the installer's whole run.
#pragma once

#include <cstdint>
#include <string>

#include "support/result.h"
#include "utils/program/program_neighbours.h"

namespace vemora {

struct InstallErrorPayload {
  std::string action;      // "delete_record" or "retry"
  std::int64_t app_id = 0;
  std::string error_type;  // "file_not_found", "start_failed" or "interrupted"
  std::string message;
};

// Keys in alphabetical order: action, app_id, error_type, message.
std::string to_json(const InstallErrorPayload& payload);

Status install_app(const ProgramNeighbours& around, std::int64_t app_id);

}  // namespace vemora

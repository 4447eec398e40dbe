// Neighbours that record every effect in order, for the flow tests: the
// store is the test's own "Store.dat", the rest are stand-ins whose answers
// each case sets.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "platform/windows_start.h"
#include "utils/database/get_db.h"
#include "utils/program/program_neighbours.h"

namespace vemora::test {

// Hands out a ProgramNeighbours whose functions log what was called, in order, and answer from
// fields a test sets beforehand. The functions hold a pointer to this object, so it must stay in
// place and outlive the neighbours. One mutex guards the shared state, as calls may come from
// several threads. A run switches the program list from before to after and advances the clock by
// 2, which gives a flow a start and an end time to compare with.
struct Recorder {
  std::mutex lock;
  std::vector<std::string> effects;
  std::vector<std::vector<std::string>> runs;  // argument vectors started
  std::vector<std::string> windows_lines;      // the same runs as Windows command lines
  std::vector<ProgramInfo> programs_before;
  std::vector<ProgramInfo> programs_after;  // listed once a run ended
  bool ran = false;
  Result<std::uint32_t> run_result = std::uint32_t{0};
  Status refresh_result;
  Status push_result;
  std::int64_t clock = 1000;

  void note(std::string effect) {
    std::lock_guard hold(lock);
    effects.push_back(std::move(effect));
  }

  // written_cut holds the parameters already split and is appended to the arguments, while the
  // Windows line is built from the text as written. Both vectors grow together, so one index means
  // the same run in each.
  void keep_run(const platform::ProcessCommand& command) {
    std::lock_guard hold(lock);
    std::vector<std::string> argv = command.argv;
    argv.insert(argv.end(), command.written_cut.begin(), command.written_cut.end());
    runs.push_back(std::move(argv));
    windows_lines.push_back(platform::windows_command_line(command.argv, command.written));
  }

  ProgramNeighbours neighbours() {
    ProgramNeighbours around;
    around.open_db = [] { return get_db(); };
    around.list_programs = [this] {
      std::lock_guard hold(lock);
      return ran ? programs_after : programs_before;
    };
    around.run_and_wait = [this](const platform::ProcessCommand& command) {
      // note and keep_run lock the mutex themselves, and std::mutex cannot be locked twice by one
      // thread, so the lock below is taken only after both have returned.
      note("run");
      keep_run(command);
      std::lock_guard hold(lock);
      ran = true;
      // With the initial 1000, the run ends at 1002, also when run_result is an error.
      clock += 2;
      return run_result;
    };
    around.start_push_thread = [this](std::int64_t id) {
      note("push start " + std::to_string(id));
      return push_result;
    };
    around.stop_push_thread = [this](std::int64_t id) -> Status {
      note("push stop " + std::to_string(id));
      return {};
    };
    around.emit_download_progress = [this] { note("download list"); };
    around.refresh_programs = [this] {
      note("refresh");
      return refresh_result;
    };
    around.emit = [this](const std::string& event, const std::string& payload) { note(event + " " + payload); };
    around.pause = [this](std::chrono::milliseconds span) { note("pause " + std::to_string(span.count())); };
    around.now_unix_seconds = [this] {
      std::lock_guard hold(lock);
      return clock;
    };
    around.file_exists = [](const std::string&) { return false; };
    around.native_program = [](const std::string& path) { return path; };
    return around;
  }
};

}  // namespace vemora::test

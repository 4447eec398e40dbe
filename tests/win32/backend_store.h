// The store's back end started as the program starts it, without windows,
// for the Wine suite: the seams bound, the configuration built, the setup
// hook run on a shell that records what it is asked (tests/fakes), and the
// pages' calls made through the dispatcher. Beside it, the development
// catalogue's /__dev/ endpoints and the files the cases look at.
#pragma once

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fakes/call.h"
#include "fakes/fake_shell.h"

namespace vemora::test {

class BackendStore {
 public:
  BackendStore();  // start-up's steps, as the program runs them
  BackendStore(const BackendStore&) = delete;
  BackendStore& operator=(const BackendStore&) = delete;

  CallReply call(const std::string& command, const std::string& args_json = "{}");
  // The payloads of every event of that name so far, oldest first.
  std::vector<nlohmann::json> events(const std::string& name);
  // The app's item of download_data (null when it has none).
  nlohmann::json record(std::int64_t app_id);
  // The program's item in the last "program_update" (null when not listed).
  nlohmann::json program(const std::string& name);

  using Test = std::function<bool(const nlohmann::json&)>;
  // Until a "download_progress" item of the app passes `test`.
  bool wait_for_progress(std::int64_t app_id, const Test& test,
                         std::chrono::milliseconds bound = std::chrono::seconds(30));
  // Until the app's download_data item passes `test`.
  bool wait_for_record(std::int64_t app_id, const Test& test,
                       std::chrono::milliseconds bound = std::chrono::seconds(60));
  // Until the last "program_update" lists the program and it passes `test`.
  bool wait_for_program(const std::string& name, const Test& test, std::chrono::milliseconds bound);

 private:
  FakeShell shell_;
};

// A store that lives until the process ends: the runtime's tasks (the
// progress pusher among them) hold its shell as long as they run.
BackendStore& start_backend();

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds bound);

// The development catalogue, at the address the back end was built to ask.
bool dev_post(const std::string& path, const std::string& body);
void dev_delete(const std::string& path);
nlohmann::json dev_get(const std::string& path);

std::filesystem::path roaming_app_data();
// The store's data folder and all in it, so a case starts afresh.
void remove_store_data();
std::filesystem::path beside_tests(const wchar_t* name);
// The one file in a folder; nothing when it holds none.
std::optional<std::filesystem::path> only_file(const std::filesystem::path& folder);

struct ProcessHandle {
  HANDLE handle = nullptr;
  explicit ProcessHandle(HANDLE h) : handle(h) {}
  ~ProcessHandle() {
    if (handle != nullptr) CloseHandle(handle);
  }
  ProcessHandle(const ProcessHandle&) = delete;
  ProcessHandle& operator=(const ProcessHandle&) = delete;
  HANDLE get() const { return handle; }
};

// This program again, as a store that downloads the app into the folder
// and runs until it is ended (`download_until_ended` is its body).
std::unique_ptr<ProcessHandle> start_downloading_store(std::int64_t app_id, const std::string& folder);
int download_until_ended(std::int64_t app_id, const std::wstring& folder);

}  // namespace vemora::test

/*
 * Drives the back end within the test process and watches it from outside. Commands go through the
 * dispatcher, while events are read back from the calls that the recording shell has kept, so the
 * waits simply look again until a condition holds. The catalogue helpers speak HTTP to the address
 * the back end itself uses. The last part starts this executable a second time as a separate
 * store, for cases that need one that can be ended from outside.
 */
#include "backend_store.h"

#include <shlobj.h>

#include <thread>

#include <curl/curl.h>

#include "api/api_base_url.h"
#include "config/app_config.h"
#include "lib/setup.h"
#include "lib/subsystem_seams.h"
#include "platform/file_icon.h"
#include "platform/win32.wide_text.h"
#include "utils/program/file_icon_source.h"

namespace vemora::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
constexpr auto kPoll = std::chrono::milliseconds(100);

// Recorded events read "emit <name> <json>". The blank after the name belongs to the prefix, so a
// name doesn't match a longer one that begins with it. An unreadable payload becomes a discarded
// value instead of an exception.
std::vector<json> events_in(const std::vector<std::string>& calls, const std::string& name) {
  const std::string prefix = "emit " + name + " ";
  std::vector<json> payloads;
  for (const auto& line : calls) {
    if (line.rfind(prefix, 0) == 0) payloads.push_back(json::parse(line.substr(prefix.size()), nullptr, false));
  }
  return payloads;
}

// Finds the first object whose `key` equals `value`. The pointer leads into `list`, so callers
// copy the item before their list goes. Anything but an array, a discarded parse included, gives
// null.
const json* item_of(const json& list, const char* key, const json& value) {
  if (!list.is_array()) return nullptr;
  for (const auto& item : list) {
    if (item.is_object() && item.value(key, json()) == value) return &item;
  }
  return nullptr;
}

// curl may deliver a body in several pieces, so each is appended. Returning fewer bytes than were
// given would make curl abort the transfer.
size_t collect(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

struct Answer {
  // Stays 0 when the transfer itself fails, which `dev_post` then counts as no success.
  long status = 0;
  std::string body;
};

Answer request(const char* method, const std::string& path, const std::string* body) {
  Answer answer;
  CURL* handle = curl_easy_init();
  const std::string url = std::string(API_BASE_URL) + path;
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, method);
  curl_easy_setopt(handle, CURLOPT_TIMEOUT, 10L);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &answer.body);
  // curl doesn't copy the fields, so `body` must stay alive until the request has been performed.
  if (body != nullptr) curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body->c_str());
  if (curl_easy_perform(handle) == CURLE_OK) curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &answer.status);
  curl_easy_cleanup(handle);
  return answer;
}

}  // namespace

BackendStore::BackendStore() {
  // The icon source and the seams are in place before the setup hook runs.
  set_file_icon_source(platform::extract_file_icon);
  bind_subsystem_seams();
  static_cast<void>(setup_app(shell_, generate_context()));  // it always goes on
}

CallReply BackendStore::call(const std::string& command, const std::string& args_json) {
  return call_command(shell_, command, args_json);
}

std::vector<json> BackendStore::events(const std::string& name) { return events_in(shell_.calls(), name); }

// Gives null alike for a failed command, an unreadable reply and an app that isn't listed, so a
// waiting case just asks again.
json BackendStore::record(std::int64_t app_id) {
  const auto reply = call("download_data");
  if (!reply.ok) return json();
  const json list = json::parse(reply.body, nullptr, false);
  const json* item = item_of(list, "app_id", app_id);
  return item ? *item : json();
}

json BackendStore::program(const std::string& name) {
  const auto lists = events("program_update");
  if (lists.empty()) return json();
  const json* item = item_of(lists.back(), "name", name);
  return item ? *item : json();
}

// Looks through all progress events so far, not just the latest. A state that has already passed
// still counts, even one from before this call.
bool BackendStore::wait_for_progress(std::int64_t app_id, const Test& test, std::chrono::milliseconds bound) {
  return wait_until(
      [&] {
        for (const auto& list : events("download_progress")) {
          const json* item = item_of(list, "app_id", app_id);
          if (item && test(*item)) return true;
        }
        return false;
      },
      bound);
}

// Asks for the current record in each round, so a state that comes and goes between two rounds can
// be missed. `test` is never given null.
bool BackendStore::wait_for_record(std::int64_t app_id, const Test& test, std::chrono::milliseconds bound) {
  return wait_until(
      [&] {
        const json item = record(app_id);
        return !item.is_null() && test(item);
      },
      bound);
}

bool BackendStore::wait_for_program(const std::string& name, const Test& test, std::chrono::milliseconds bound) {
  return wait_until(
      [&] {
        const json item = program(name);
        return !item.is_null() && test(item);
      },
      bound);
}

BackendStore& start_backend() { return *new BackendStore(); }

// The condition is tried before the clock is read, so it is checked at least once even with a
// bound of zero. The wait can run past `bound` by one pause and the time that `done` takes.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds bound) {
  const auto end = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(kPoll);
  }
  return true;
}

bool dev_post(const std::string& path, const std::string& body) {
  const Answer answer = request("POST", path, &body);
  return answer.status >= 200 && answer.status < 300;
}

void dev_delete(const std::string& path) { request("DELETE", path, nullptr); }

// A failed request leaves an empty body, which parses to a discarded value and doesn't throw.
json dev_get(const std::string& path) { return json::parse(request("GET", path, nullptr).body, nullptr, false); }

fs::path roaming_app_data() {
  PWSTR path = nullptr;
  fs::path folder;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &path))) folder = path;
  // Freed whether or not the call succeeded, as the shell API asks; a null pointer is allowed
  // here.
  CoTaskMemFree(path);
  return folder;
}

void remove_store_data() {
  std::error_code ignored;
  // The error code keeps a failed removal from throwing.
  fs::remove_all(roaming_app_data() / L"Talvik" / L"VemoraStore", ignored);
}

// Starts from the executable's own folder, so the result doesn't depend on the current directory.
fs::path beside_tests(const wchar_t* name) {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  return fs::path(self).parent_path() / name;
}

// Subfolders are passed over. A folder that can't be opened gives an iterator already at its end,
// and so nothing.
std::optional<fs::path> only_file(const fs::path& folder) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    if (entry.is_regular_file()) return entry.path();
  }
  return std::nullopt;
}

std::unique_ptr<ProcessHandle> start_downloading_store(std::int64_t app_id, const std::string& folder) {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring command = L"\"" + std::wstring(self) + L"\" --download-until-ended " + std::to_wstring(app_id) + L" \"" +
                         platform::win32::wide(folder) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  // CreateProcessW may write into its command line, so it gets the string's own buffer and not a
  // constant. The executable path and the folder are quoted because they may contain blanks.
  if (!CreateProcessW(self, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
    return nullptr;
  }
  CloseHandle(info.hThread);
  // The returned object owns the process handle. Destroying it closes the handle but doesn't end
  // the process, which the case has to do itself.
  return std::make_unique<ProcessHandle>(info.hProcess);
}

// Saves the download folder before starting the download. An exit code of 1 means the settings
// were refused and 2 that the download was; otherwise the process sleeps until it is ended from
// outside.
int download_until_ended(std::int64_t app_id, const std::wstring& folder) {
  BackendStore& store = start_backend();
  const json saved =
      json{{"downloadPath", platform::win32::utf8(folder)}, {"speedLimit", 0}, {"speedLimitValue", 1024}};
  if (!store.call("setting_save", saved.dump()).ok) return 1;
  if (!store.call("download_start_smart", json{{"appId", app_id}, {"needLaunch", false}}.dump()).ok) return 2;
  Sleep(INFINITE);
  return 0;
}

}  // namespace vemora::test

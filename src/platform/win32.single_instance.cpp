#include <windows.h>

#include <deque>

#include "platform/single_instance.h"
#include "platform/win32.wide_text.h"

namespace vemora::platform {
namespace {

// Tag of the hand-over's WM_COPYDATA, so other senders' data is not taken
// for a launch.
constexpr ULONG_PTR kLaunchTag = 0x56534931;  // "VSI1"
// How long a second launch looks for the window of an owner that holds the
// mutex but is still starting, and how long it waits for the owner to take
// the message.
constexpr int kFindAttempts = 50;
constexpr DWORD kFindPauseMs = 100;
constexpr UINT kSendTimeoutMs = 5000;

std::string last_error_text(const char* step) {
  return std::string(step) + " failed: " + std::to_string(GetLastError());
}

struct Names {
  std::wstring mutex, window_class, window;
};

Names names_of(const std::string& identifier) {
  const std::wstring id = win32::wide(identifier);
  return Names{id + L"-sim", id + L"-sic", id + L"-siw"};
}

}  // namespace

struct InstanceOwner::State {
  HANDLE mutex = nullptr;
  HWND window = nullptr;
  std::wstring window_class;
  std::deque<SecondLaunch> arrived;
};

namespace {

LRESULT CALLBACK owner_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_COPYDATA) {
    auto* state = reinterpret_cast<InstanceOwner::State*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
    if (state == nullptr || data == nullptr || data->dwData != kLaunchTag) return FALSE;
    std::optional<std::string> text;
    if (data->cbData <= kMaxLaunchMessage && data->lpData != nullptr) {
      text = std::string(static_cast<const char*>(data->lpData), data->cbData);
    }
    state->arrived.push_back(decode_launch(text));  // a launch even when unreadable
    return TRUE;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

Status create_owner_window(InstanceOwner::State& state, const Names& names) {
  WNDCLASSW type{};
  type.lpfnWndProc = owner_window_proc;
  type.hInstance = GetModuleHandleW(nullptr);
  type.lpszClassName = names.window_class.c_str();
  if (RegisterClassW(&type) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return make_error(last_error_text("RegisterClassW"));
  }
  state.window_class = names.window_class;
  state.window = CreateWindowExW(0, names.window_class.c_str(), names.window.c_str(), 0, 0, 0, 0, 0, HWND_MESSAGE,
                                 nullptr, type.hInstance, nullptr);
  if (state.window == nullptr) return make_error(last_error_text("CreateWindowExW"));
  SetWindowLongPtrW(state.window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&state));
  // A store that runs elevated still takes the hand-over of a launch that
  // does not: the system drops such messages to a more privileged window
  // unless it lets them through. A failure leaves only that case unserved.
  ChangeWindowMessageFilterEx(state.window, WM_COPYDATA, MSGFLT_ALLOW, nullptr);
  return {};
}

// Sends the launch to the owner's window once it can be found, and lets
// the owner's process take the focus (only the process in the foreground
// may hand it on, and the owner brings its window forward). The answer
// tells whether the owner took it; a launch whose owner never shows a
// window or does not take the message still ends, with that error: there
// must not be two.
Status hand_over(const Names& names, const SecondLaunch& launch) {
  const std::string text = encode_launch(launch);
  COPYDATASTRUCT data{};
  data.dwData = kLaunchTag;
  data.cbData = static_cast<DWORD>(text.size());
  data.lpData = const_cast<char*>(text.data());
  for (int attempt = 0; attempt < kFindAttempts; ++attempt) {
    HWND owner = FindWindowExW(HWND_MESSAGE, nullptr, names.window_class.c_str(), names.window.c_str());
    if (owner != nullptr) {
      DWORD owner_process = 0;
      GetWindowThreadProcessId(owner, &owner_process);
      if (owner_process != 0) AllowSetForegroundWindow(owner_process);
      DWORD_PTR answer = 0;
      if (SendMessageTimeoutW(owner, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG, kSendTimeoutMs,
                              &answer) == 0) {
        return make_error(last_error_text("SendMessageTimeoutW"));
      }
      if (answer != TRUE) return make_error("the running instance did not take the launch");
      return {};
    }
    Sleep(kFindPauseMs);
  }
  return make_error("the running instance shows no window to hand the launch to");
}

}  // namespace

InstanceOwner::InstanceOwner(std::unique_ptr<State> state) : state_(std::move(state)) {}

InstanceOwner::~InstanceOwner() {
  if (state_->window != nullptr) DestroyWindow(state_->window);
  if (!state_->window_class.empty()) UnregisterClassW(state_->window_class.c_str(), GetModuleHandleW(nullptr));
  if (state_->mutex != nullptr) CloseHandle(state_->mutex);
}

int InstanceOwner::fd() const { return -1; }

std::optional<SecondLaunch> InstanceOwner::accept_second_launch() {
  MSG message;
  while (PeekMessageW(&message, state_->window, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  if (state_->arrived.empty()) return std::nullopt;
  SecondLaunch launch = std::move(state_->arrived.front());
  state_->arrived.pop_front();
  return launch;
}

Result<InstanceClaim> claim_single_instance(const std::string& identifier, const SecondLaunch& launch) {
  const Names names = names_of(identifier);
  HANDLE mutex = CreateMutexW(nullptr, FALSE, names.mutex.c_str());
  if (mutex == nullptr) return make_error(last_error_text("CreateMutexW"));
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    if (auto sent = hand_over(names, launch); !sent) return make_error(sent.error());
    return InstanceClaim{HandedOver{}};
  }
  // The state lives on the heap, so the window's pointer to it stays good
  // when the owner takes it over.
  auto state = std::make_unique<InstanceOwner::State>();
  state->mutex = mutex;
  const Status made = create_owner_window(*state, names);
  auto owner = std::make_unique<InstanceOwner>(std::move(state));  // cleans up on failure too
  if (!made) return make_error(made.error());
  return InstanceClaim{std::move(owner)};
}

Result<std::string> instance_socket_dir() { return make_error("no socket folder on Windows"); }

}  // namespace vemora::platform

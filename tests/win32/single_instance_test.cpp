// The Windows single-instance guard: mutex "<id>-sim", message window
// "<id>-siw" of class "<id>-sic", one WM_COPYDATA per second launch.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <future>
#include <string>

#include "platform/single_instance.h"

namespace vemora::platform {
namespace {

std::unique_ptr<InstanceOwner> owner_of(Result<InstanceClaim> claim) {
  if (!claim) return nullptr;
  auto* owner = std::get_if<std::unique_ptr<InstanceOwner>>(&*claim);
  return owner ? std::move(*owner) : nullptr;
}

// Pumps the owner's messages until a launch arrives (the second claim runs
// on another thread and waits in SendMessage for this one).
std::optional<SecondLaunch> wait_for_launch(InstanceOwner& owner) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < until) {
    if (auto launch = owner.accept_second_launch()) return launch;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
  }
  return std::nullopt;
}

TEST(Win32SingleInstance, TheOwnerHoldsTheNamedObjects) {
  auto owner = owner_of(claim_single_instance("VemoraStoreTest1", {}));
  ASSERT_NE(owner, nullptr);
  EXPECT_EQ(owner->fd(), -1);
  HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, L"VemoraStoreTest1-sim");
  EXPECT_NE(mutex, nullptr);
  if (mutex) CloseHandle(mutex);
  EXPECT_NE(FindWindowExW(HWND_MESSAGE, nullptr, L"VemoraStoreTest1-sic", L"VemoraStoreTest1-siw"), nullptr);
  owner.reset();
  EXPECT_EQ(FindWindowExW(HWND_MESSAGE, nullptr, L"VemoraStoreTest1-sic", L"VemoraStoreTest1-siw"), nullptr);
  // Gone with its owner: the next launch owns it again.
  EXPECT_NE(owner_of(claim_single_instance("VemoraStoreTest1", {})), nullptr);
}

TEST(Win32SingleInstance, EverySecondLaunchReachesTheOwner) {
  auto owner = owner_of(claim_single_instance("VemoraStoreTest2", {{"first"}, "C:\\"}));
  ASSERT_NE(owner, nullptr);
  struct Case {
    const char* name;
    SecondLaunch launch;
    SecondLaunch seen;
  } cases[] = {
      {"plain", {{"store.exe", "--flag"}, "C:\\用户"}, {{"store.exe", "--flag"}, "C:\\用户"}},
      {"latin-1 name", {{"store.exe", "caf\xe9.txt"}, "C:\\"}, {{"store.exe", "caf\xEF\xBF\xBD.txt"}, "C:\\"}},
      {"100 KiB of arguments", {{"store.exe", std::string(100 * 1024, 'a')}, "C:\\x"}, {{}, "C:\\x"}},
  };
  for (const auto& c : cases) {
    auto second = std::async(std::launch::async, [&] { return claim_single_instance("VemoraStoreTest2", c.launch); });
    auto launch = wait_for_launch(*owner);
    ASSERT_TRUE(launch.has_value()) << c.name;
    EXPECT_EQ(launch->args, c.seen.args) << c.name;
    EXPECT_EQ(launch->working_dir, c.seen.working_dir) << c.name;
    auto claim = second.get();
    ASSERT_TRUE(claim.ok()) << c.name << ": " << claim.error();
    EXPECT_TRUE(std::holds_alternative<HandedOver>(*claim)) << c.name;
  }
}

TEST(Win32SingleInstance, OtherCopyDataIsNoLaunch) {
  auto owner = owner_of(claim_single_instance("VemoraStoreTest3", {}));
  ASSERT_NE(owner, nullptr);
  HWND window = FindWindowExW(HWND_MESSAGE, nullptr, L"VemoraStoreTest3-sic", L"VemoraStoreTest3-siw");
  ASSERT_NE(window, nullptr);
  char bytes[] = "{}";
  COPYDATASTRUCT data{7, 2, bytes};
  EXPECT_EQ(SendMessageW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)), FALSE);
  EXPECT_FALSE(owner->accept_second_launch().has_value());
}

// Only a foreign sender can exceed the bound the owner reads: past it the
// message is left unread, and still brings the owner forward.
TEST(Win32SingleInstance, AnOversizedLaunchMessageIsALaunchWithNothingRead) {
  auto owner = owner_of(claim_single_instance("VemoraStoreTest4", {}));
  ASSERT_NE(owner, nullptr);
  HWND window = FindWindowExW(HWND_MESSAGE, nullptr, L"VemoraStoreTest4-sic", L"VemoraStoreTest4-siw");
  ASSERT_NE(window, nullptr);
  constexpr ULONG_PTR kLaunchTag = 0x56534931;  // the guard's own tag, as a foreign sender may use it
  const std::string head = R"({"cwd":"C:\\x","args":[")";
  const std::string tail = R"("]})";
  for (std::size_t size : {kMaxLaunchMessage, kMaxLaunchMessage + 1}) {
    const bool read = size <= kMaxLaunchMessage;
    std::string bytes = head + std::string(size - head.size() - tail.size(), 'a') + tail;
    COPYDATASTRUCT data{kLaunchTag, static_cast<DWORD>(bytes.size()), bytes.data()};
    EXPECT_EQ(SendMessageW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)), TRUE) << size;
    const auto launch = owner->accept_second_launch();
    ASSERT_TRUE(launch.has_value()) << size;
    EXPECT_EQ(launch->args.size(), read ? 1u : 0u) << size;
    EXPECT_EQ(launch->working_dir, read ? "C:\\x" : "") << size;
  }
}

// An owner's window that answers the hand-over with FALSE (a store that
// cannot take it): the second launch says so instead of ending as if it
// had handed over.
LRESULT CALLBACK refusing_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_COPYDATA) return FALSE;
  return DefWindowProcW(window, message, wparam, lparam);
}

TEST(Win32SingleInstance, ALaunchTheOwnerDoesNotTakeIsAnError) {
  HANDLE mutex = CreateMutexW(nullptr, FALSE, L"VemoraStoreTest5-sim");
  WNDCLASSW type{};
  type.lpfnWndProc = refusing_proc;
  type.hInstance = GetModuleHandleW(nullptr);
  type.lpszClassName = L"VemoraStoreTest5-sic";
  RegisterClassW(&type);
  HWND window = CreateWindowExW(0, type.lpszClassName, L"VemoraStoreTest5-siw", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                type.hInstance, nullptr);
  ASSERT_NE(window, nullptr);
  auto claim = std::async(std::launch::async, [] { return claim_single_instance("VemoraStoreTest5", {}); });
  MSG message;
  while (claim.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  }
  const auto answer = claim.get();
  EXPECT_FALSE(answer) << "a refused hand-over passed for handed over";
  DestroyWindow(window);
  UnregisterClassW(type.lpszClassName, type.hInstance);
  CloseHandle(mutex);
}

}  // namespace
}  // namespace vemora::platform

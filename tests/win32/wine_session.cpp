// Holds one Wine session up for a whole test run (tools/test-win32.sh
// starts it before CTest, with its output in a file, and ends it after).
//
// Wine starts a session's system processes (services, the desktop's
// explorer, device and RPC hosts) from the first process that needs them,
// and they inherit that process's Unix output. Left to a test, they would
// hold its output pipe open after it ended, until the last Wine process of
// the run is gone, and CTest waits for the pipe: a case that passed would
// time out. This program is that first process: it starts the session and
// the desktop, says "ready" and waits until it is ended.
#include <windows.h>

#include <cstdio>

int main() {
  // The desktop's process starts on the first call that needs its window.
  if (GetDesktopWindow() == nullptr) return 1;
  std::puts("ready");
  std::fflush(stdout);
  Sleep(INFINITE);
  return 0;
}

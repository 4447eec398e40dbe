// A process whose first drawing calls are icons asked on several threads at
// once, as the installed-program list asks them in a back end that has
// shown no window: icon_threads FILE ends with 0 once every thread has its
// answer (a picture or none).
#include <windows.h>

#include <thread>
#include <vector>

#include "platform/file_icon.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 2;
  constexpr int kThreads = 4;
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([file = argv[1]] { static_cast<void>(vemora::platform::extract_file_icon(file)); });
  }
  for (auto& thread : threads) thread.join();
  return 0;
}

// A small program the process tests start:
//   child_helper exit CODE               ends with CODE
//   child_helper sleep MS CODE           waits MS milliseconds, ends with CODE
//   child_helper hand-off MS CODE        starts "sleep MS CODE" of itself and
//                                        ends with 0 at once (a bootstrapper)
//   child_helper args FILE [ARG...]      writes each ARG, UTF-8, one a line
//   child_helper list FILE               writes "pid parent exe" of every process
//   child_helper command-line FILE ...   writes its whole command line, UTF-8
//   child_helper                         writes "opened" to opened.txt in the
//                                        working directory (started by the opener)
#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string utf8(const wchar_t* text) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n > 0 ? n - 1 : 0), '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  return out;
}

int hand_off(const wchar_t* ms, const wchar_t* code) {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring command = L"\"" + std::wstring(self) + L"\" sleep " + ms + L" " + code;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(self, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) return 90;
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 1) {
    FILE* marker = _wfopen(L"opened.txt", L"wb");
    if (marker == nullptr) return 97;
    std::fputs("opened", marker);
    std::fclose(marker);
    return 0;
  }
  if (argc < 3) return 99;
  const std::wstring mode = argv[1];
  if (mode == L"exit") return _wtoi(argv[2]);
  if (mode == L"sleep" && argc >= 4) {
    Sleep(static_cast<DWORD>(_wtoi(argv[2])));
    return _wtoi(argv[3]);
  }
  if (mode == L"hand-off" && argc >= 4) return hand_off(argv[2], argv[3]);
  FILE* out = _wfopen(argv[2], L"wb");
  if (out == nullptr) return 98;
  if (mode == L"args") {
    for (int i = 3; i < argc; ++i) std::fprintf(out, "%s\n", utf8(argv[i]).c_str());
  } else if (mode == L"command-line") {
    std::fputs(utf8(GetCommandLineW()).c_str(), out);
  } else if (mode == L"list") {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
      std::fprintf(out, "%lu %lu %s\n", entry.th32ProcessID, entry.th32ParentProcessID, utf8(entry.szExeFile).c_str());
    }
    CloseHandle(snapshot);
    std::fprintf(out, "self %lu\n", GetCurrentProcessId());
  }
  std::fclose(out);
  return 0;
}

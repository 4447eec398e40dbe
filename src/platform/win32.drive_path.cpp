// On Windows a drive path names its file as it stands.
#include <string>

#include "platform/drive_path.h"
#include "platform/win32.wide_text.h"

namespace vemora::platform {

// Built from the UTF-16 form, so the path never passes the ANSI code page.
std::filesystem::path native_path(std::string_view path) { return std::filesystem::path(win32::wide(path)); }

std::filesystem::path drive_root(char letter) {
  const wchar_t root[] = {static_cast<wchar_t>(static_cast<unsigned char>(letter)), L':', L'\\', L'\0'};
  return std::filesystem::path(root);
}

}  // namespace vemora::platform

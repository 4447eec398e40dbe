#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include "platform/known_folders.h"

namespace vemora::platform {
namespace {

// The folder's path from the shell; the empty path when it names none.
std::filesystem::path known_folder(REFKNOWNFOLDERID id) {
  PWSTR found = nullptr;
  std::filesystem::path path;
  if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &found)) && found != nullptr) path = found;
  CoTaskMemFree(found);  // also when the lookup failed
  return path;
}

}  // namespace

std::filesystem::path local_app_data_folder() { return known_folder(FOLDERID_LocalAppData); }
std::filesystem::path roaming_app_data_folder() { return known_folder(FOLDERID_RoamingAppData); }
std::filesystem::path downloads_folder() { return known_folder(FOLDERID_Downloads); }

}  // namespace vemora::platform

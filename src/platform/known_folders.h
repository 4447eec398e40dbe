// The user's known folders, as the system names them.
//
// On Windows these are the shell's known folders (FOLDERID_LocalAppData,
// FOLDERID_RoamingAppData, FOLDERID_Downloads), looked up on every call. On
// Linux both application-data folders are the XDG data home
// ($XDG_DATA_HOME when it is an absolute path, else ~/.local/share) and
// Downloads is the XDG user folder, or ~/Downloads (created when missing)
// when the user has none configured. A lookup that fails answers the empty
// path; nothing else is created here. Paths come back as the system gives them
// (UTF-16 on Windows, bytes on Linux), never through an ANSI code page.
// Stateless; any thread may call.
#pragma once

#include <filesystem>

namespace vemora::platform {

std::filesystem::path local_app_data_folder();
std::filesystem::path roaming_app_data_folder();
std::filesystem::path downloads_folder();

}  // namespace vemora::platform

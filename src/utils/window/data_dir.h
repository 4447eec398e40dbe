// Where the program keeps its files, and where downloads go by default.
//
// The data directory is the per-user roaming application-data folder
// (platform/known_folders.h) followed by "Talvik" and "VemoraStore"; it
// holds "Store.dat", "cache" and "icons". Without a local or a roaming
// application-data folder there is none (the empty path). On Linux both are
// $XDG_DATA_HOME when that is an absolute path, else ~/.local/share. The directory is created (with its parents) on first use;
// a failed creation is silent, the caller's own file operation then reports.
// Setting XDG_DATA_HOME before the first call moves everything, which is how
// tests keep away from the user's real data. Stateless; any thread may call.
#pragma once

#include <filesystem>
#include <string>

namespace vemora {

// The data directory, created when missing; the empty path when no data
// folder can be determined.
std::filesystem::path app_data_dir();

// `data_home` followed by Talvik/VemoraStore, created when missing; the
// empty path for an empty `data_home`.
std::filesystem::path app_data_dir_under(const std::filesystem::path& data_home);

// The user's Downloads folder as UTF-8 text (invalid sequences replaced), or
// the empty text when the system names none.
std::string user_downloads_dir();

}  // namespace vemora

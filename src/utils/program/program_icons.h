// The second icon stage: each program's icon as a PNG in the icon cache
// and as a data URL in its record.
//
// The cache is the folder "icons" of the data directory, one file per
// program named by `program_key_md5`, never rewritten once present (a new
// version has a new key). `program_icon_data_url` makes a missing file
// (an empty file counts as missing: a run that died half-way left it):
// the product icon's own bytes when they are a PNG, otherwise the picture
// of the file-icon service encoded as PNG, so the data URL never carries
// anything but a PNG; sources over 1 MiB are not read. Files are written
// under a temporary name and renamed into place, so readers only ever see
// whole icons and two writers of one key end with one whole file. Then the
// record's icon becomes "data:image/png;base64," + the file's Base64.
//
// `build_program_icons` does that for a whole list on a few worker threads
// and keeps its order; a program whose icon fails keeps its record without
// an icon. Afterwards `clean_icon_cache` deletes the cache files of
// programs no longer listed (regular files with UTF-8 names only). Runs of
// `build_program_icons` take turns, so one run's clean-up never removes the
// file another run is writing. Without a data directory nothing is written
// or deleted and no program gets an icon. Blocking; any thread.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/result.h"
#include "utils/program/program_info.h"

namespace vemora {

inline constexpr std::uintmax_t max_icon_source_bytes = 1024 * 1024;

Result<ProgramInfo> program_icon_data_url(ProgramInfo program, const std::filesystem::path& cache_dir);
Status clean_icon_cache(const std::filesystem::path& cache_dir, const std::vector<std::string>& keep);
Result<std::string> file_to_base64(const std::filesystem::path& path);

// Uses `app_data_dir()` / "icons".
Status build_program_icons(std::vector<ProgramInfo>& programs);
Status build_program_icons_in(std::vector<ProgramInfo>& programs, const std::filesystem::path& data_dir);

}  // namespace vemora

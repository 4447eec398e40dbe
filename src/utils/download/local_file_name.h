// Where a download's file lives: always one safe name directly inside the
// download folder, never shared by two applications.
//
// The name comes from the catalogue record: its `filename` plus the
// extension of the address, else the address's last path segment (escapes
// kept). Only the last part after '/', '\' or ':' counts. A name that the
// file systems the program targets would refuse or misread (empty, "." or
// "..", only dots or spaces, a trailing dot or space, a device name such
// as CON, NUL, COM1 or LPT9 with or without an extension, a control or
// reserved character, a Unicode format character such as a right-to-left
// override or a zero-width space, longer than 200 bytes) becomes "app_ID"
// plus a plain extension. When another application's row owns the name (as ".tmp" or
// finished), or a file that is not this download's own is already there,
// the name takes the app id: "setup (ID).exe".
//
// An empty or relative folder setting means the user's Downloads folder.
// Paths are joined with the platform's separator. `strip_tmp_suffix` is
// the final name of a completed download; `free_final_name` the first of
// "name.exe", "name (2).exe", ... that `taken` does not refuse. Plain
// functions; any thread may call them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace vemora {

std::filesystem::path utf8_path(const std::string& text);
std::string path_text(const std::filesystem::path& path);

std::string effective_download_dir(const std::string& setting);

// The file name for the record's address and filename, made safe.
std::string download_file_name(const std::string& app_url, const std::string& filename, std::int64_t app_id);
bool is_safe_file_name(std::string_view name);

// `dir` joined with `name` (or its app-id variant when `taken` refuses the
// name) and ".tmp". `taken` is asked with the path without ".tmp".
std::string local_download_path(const std::string& dir, const std::string& name, std::int64_t app_id,
                                const std::function<bool(const std::string&)>& taken);

std::string strip_tmp_suffix(const std::string& path);
std::string free_final_name(const std::string& path, int attempt);

}  // namespace vemora

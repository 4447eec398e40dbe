// The file operations a download needs, with the system's own error codes.
//
// A download writes its ".tmp" file through a C stream opened by
// `open_download_file` (UTF-8 path; "r+b" to continue a partial file,
// "w+b" to start one). When an operation fails, `last_file_error` gives
// the system's code of that failure (errno here, the Win32 error number on
// Windows), `classify_file_error` sorts the code into the kinds the user is
// told about, and `file_error_text` is the system's message followed by
// " (os error N)". Which kind a failure is comes from its code, never from
// the (localised) message text.
//
// A file whose folder is deleted while it is written keeps taking writes
// on some systems (the open file outlives its name), so a transfer also asks
// `removed_file_error` now and then: the code of a missing path once the
// open file has no name left, else 0.
//
// `rename_no_replace` moves a finished file to its final name only when no
// file has that name; `remove_regular_file` deletes a path only when it is
// a regular file (never a directory, a link's target or a device).
//
// A path that holds a NUL byte (a download folder setting may) names no
// file: the system would read it only up to the NUL, which is another path,
// perhaps the user's own file. Opening it fails as a missing path does, and
// a rename or a removal of it does nothing. Plain calls; any thread may
// make them.
#pragma once

#include <cstdio>
#include <string>

#include "support/result.h"

namespace vemora::platform {

enum class FileErrorKind { other, disk_full, path_missing };

inline bool names_no_file(const std::string& path) { return path.find('\0') != std::string::npos; }

std::FILE* open_download_file(const std::string& path, const char* mode);
int last_file_error();
FileErrorKind classify_file_error(int code);
std::string file_error_text(int code);
int removed_file_error(std::FILE* file);

// Fails with the error text when `to` exists or the move fails; `exists`
// tells the caller that the name was taken (it may then try another).
Status rename_no_replace(const std::string& from, const std::string& to, bool* exists = nullptr);
// True when a regular file was removed.
bool remove_regular_file(const std::string& path);

}  // namespace vemora::platform

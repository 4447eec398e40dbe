// A download's finished file, found on disk when its row does not say so.
//
// A completion moves the verified ".tmp" file to its final name (the name
// without ".tmp", else the first free "name (2).exe", "name (3).exe", ...)
// and only then writes the row. A store that refuses the write, or a
// process killed between the move and the write (or just after the
// transfer), leaves a row that still names the ".tmp" although the whole
// file is there. `find_finished_file` finds such a file, so the download is
// finished instead of fetched again beside an orphaned copy:
//
//   - the ".tmp" itself, when it holds the whole file: the row's length (the
//     transfer's record size, else the catalogue's) and its md5 when the row
//     has one;
//   - else, with the ".tmp" gone, one of the final names the completion
//     tries that holds a file of that length and md5 and that no other row
//     names; without an md5 only the row's own final name counts, and the
//     length decides.
//
// A row that is completed, that names no ".tmp", or that knows neither a
// length nor an md5 has none. A ".tmp" that is there but not whole is a
// partial file, to be continued. Reads files only; any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "entities/download.h"
#include "support/result.h"

namespace vemora {

// How many final names a completion tries: "name.exe" and up to "name (100).exe".
inline constexpr int kFreeNameAttempts = 100;

struct FinishedFile {
  std::string path;    // where the bytes are now
  bool moved = false;  // at a final name already, not the ".tmp"
  std::uint64_t length = 0;
};

std::optional<FinishedFile> find_finished_file(const DownloadRow& row, std::span<const DownloadRow> rows);

// A regular file of `length` bytes (0: any) whose MD5 is `md5` (empty: any,
// letter case aside).
bool file_holds(const std::filesystem::path& file, std::uint64_t length, std::string_view md5);

// Moves a verified ".tmp" to its first free final name and answers that
// name, never replacing another file. A final name that is already the same
// file (the move's link was made, its unlink never ran) is taken as it is.
Result<std::string> move_to_final_name(const std::string& path);

}  // namespace vemora

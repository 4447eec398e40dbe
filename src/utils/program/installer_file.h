// The downloaded installer file: whether it is the one the catalogue
// announced, and how it is started.
//
// A download counts as an installer only when its row is completed
// (`DownloadStatus::completed`) and the file at `local_path` is a regular file of the length
// the transfer recorded (when it recorded one) whose MD5 is the row's (when
// the row knows one; letter case aside, as the transfer compares it). Only
// two kinds are started: ".exe" directly, ".msi" through the system's
// installer service (msiexec /i); any other kind, ".bat" and ".cmd"
// included, is refused, since running it would hand a script to a command
// interpreter.
// The installer's parameters follow the quoted program (and msiexec's own
// arguments) after one blank, exactly as the catalogue wrote them, never
// through a shell: installers read their command line by rules of their
// own (command_line.h). Plain functions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/process.h"
#include "support/result.h"

namespace vemora {

struct InstallerFile {
  std::string path;
  std::int64_t status = 0;  // the row's `status` code
  std::int64_t size = 0;    // the transfer's length; 0: not checked
  std::string md5;          // empty: not checked
};

bool installer_file_verified(const InstallerFile& file);

// The command for the verified file, or why it cannot be started.
Result<platform::ProcessCommand> installer_command(const std::string& path, const std::string& install_param);

}  // namespace vemora

// The system's folder chooser, as the settings ask for one.
//
// `choose_folder_dialog` shows a modal folder chooser owned by a native
// window (0: none), with the given title, opening in `start_dir` when that
// names a folder (else where the system chooses), and blocks the calling
// thread until it closes: the chosen folder's path, or nothing when the
// user cancels or no chooser can be shown. On Windows it is the shell's
// file dialog picking folders, run on the calling thread with COM of its
// own; a Windows shell's `choose_folder` calls it with the handle of the
// owner it is named. The Linux shell opens GTK's chooser on its main loop
// instead (gtk.folder_dialog.cpp), so this has no Linux implementation.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vemora::platform {

struct FolderRequest {
  std::int64_t owner = 0;  // native window handle value
  std::string title;
  std::string start_dir;  // UTF-8
};

std::optional<std::string> choose_folder_dialog(const FolderRequest& request);

}  // namespace vemora::platform

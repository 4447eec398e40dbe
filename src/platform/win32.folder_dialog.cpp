// The folder chooser on Windows: the shell's file-open dialog in its
// folder-picking mode (IFileOpenDialog with FOS_PICKFOLDERS), the dialog
// Windows has shown for folders since Vista.
//
// Every Windows 7 has the shell of Internet Explorer 8; the headers declare
// the shell-item call below from version 7 on.
#undef _WIN32_IE
#define _WIN32_IE 0x0800
#include <windows.h>
#include <shobjidl.h>

#include "platform/folder_dialog.h"
#include "platform/win32.com_ref.h"
#include "platform/win32.com_scope.h"
#include "platform/win32.wide_text.h"

namespace vemora::platform {
namespace {

// The folder the dialog opens in; a missing or unreadable one is left to
// the system, as an empty setting is.
void open_in(IFileOpenDialog* dialog, const std::string& start_dir) {
  if (start_dir.empty()) return;
  ComRef<IShellItem> folder;
  if (SUCCEEDED(SHCreateItemFromParsingName(win32::wide(start_dir).c_str(), nullptr, IID_IShellItem,
                                            reinterpret_cast<void**>(folder.out())))) {
    dialog->SetFolder(folder.get());
  }
}

std::optional<std::string> chosen_path(IFileOpenDialog* dialog) {
  ComRef<IShellItem> item;
  if (FAILED(dialog->GetResult(item.out()))) return std::nullopt;
  PWSTR path = nullptr;
  if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &path))) return std::nullopt;
  std::string text = win32::utf8(path);
  CoTaskMemFree(path);
  return text;
}

}  // namespace

std::optional<std::string> choose_folder_dialog(const FolderRequest& request) {
  const ComScope com;
  if (!com.ok()) return std::nullopt;
  ComRef<IFileOpenDialog> dialog;
  if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                              reinterpret_cast<void**>(dialog.out())))) {
    return std::nullopt;
  }
  FILEOPENDIALOGOPTIONS options = 0;
  dialog->GetOptions(&options);
  // Folders of the file system only: the setting is a path.
  dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
  dialog->SetTitle(win32::wide(request.title).c_str());
  open_in(dialog.get(), request.start_dir);
  // Cancelled comes back as HRESULT_FROM_WIN32(ERROR_CANCELLED).
  if (FAILED(dialog->Show(reinterpret_cast<HWND>(static_cast<INT_PTR>(request.owner))))) return std::nullopt;
  return chosen_path(dialog.get());
}

}  // namespace vemora::platform

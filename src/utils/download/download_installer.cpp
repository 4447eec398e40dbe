/*
 * Keeps one process-wide installer callback, which set_download_installer replaces and
 * run_download_installer calls; while it is empty, a run does nothing.
 */
#include "utils/download/download_installer.h"

namespace vemora {
namespace {

DownloadInstaller& handed_installer() {
  static DownloadInstaller installer;
  return installer;
}

}  // namespace

void set_download_installer(DownloadInstaller installer) { handed_installer() = std::move(installer); }

void run_download_installer(platform::Shell& shell, std::int64_t app_id) {
  const DownloadInstaller& installer = handed_installer();
  if (installer) installer(shell, app_id);
}

}  // namespace vemora

// The first icon stage: settling each program's icon path and size.
//
// `find_msi_product_icon` keeps a DisplayIcon file that exists (source 0);
// otherwise it takes the icon Windows Installer keeps for the product, the
// ProductIcon of the first product (in each of the two registrations, the
// 64-bit view first) whose value contains the program's key, when that
// file exists (source 1); otherwise the executable named in
// UninstallString (source 2); otherwise no icon path. It also raises
// estimate_size to what the program's folders hold (install location,
// the icon's folder, the uninstaller's folder, the first walk that beats
// the registry's figure wins; see folder_size.h). `resolve_msi_icons` does
// this for a whole list on a few worker threads and keeps its order. Both
// block their caller; neither fails.
#pragma once

#include <vector>

#include "utils/program/program_info.h"

namespace vemora {

ProgramInfo find_msi_product_icon(ProgramInfo program);
void resolve_msi_icons(std::vector<ProgramInfo>& programs);

}  // namespace vemora

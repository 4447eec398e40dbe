#include "utils/program/icon_path.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <mutex>
#include <optional>

#include "platform/drive_path.h"
#include "platform/registry.h"
#include "utils/program/bounded_workers.h"
#include "utils/program/exe_path.h"
#include "utils/program/folder_size.h"
#include "utils/program/registry_text.h"

namespace vemora {
namespace {

struct ProductRegistration {
  const char* path;
  std::uint32_t access;
};

constexpr ProductRegistration product_registrations[] = {
    {"SOFTWARE\\Classes\\Installer\\Products", platform::key_read | platform::key_wow64_64key},
    {"SOFTWARE\\WOW6432Node\\Classes\\Installer\\Products", platform::key_read | platform::key_wow64_32key},
};

bool exists(const std::string& windows_path) {
  if (windows_path.empty()) return false;
  std::error_code error;
  return std::filesystem::exists(platform::native_path(windows_path), error);
}

// The non-empty ProductIcon values of one registration, in registry order.
std::vector<std::string> product_icons_of(const ProductRegistration& registration) {
  std::vector<std::string> icons;
  auto products =
      platform::open_registry_key(platform::RegistryRoot::local_machine, registration.path, registration.access);
  if (!products) return icons;
  for (std::uint32_t index = 0;; ++index) {
    auto entry = (*products)->subkey(index);
    if (!entry) break;
    if (!entry->ok()) continue;
    auto product = (*products)->open(entry->value(), registration.access);
    if (!product) continue;
    auto icon = read_registry_text((*product)->value("ProductIcon"));
    if (icon && !icon->empty()) icons.push_back(std::move(*icon));
  }
  return icons;
}

// Both registrations, read once per list on first need: every program
// searches the same products, so the registry is not walked per program.
class ProductIcons {
 public:
  const std::vector<std::string>& of(std::size_t registration) {
    std::call_once(read_, [this] {
      for (std::size_t i = 0; i < std::size(product_registrations); ++i) {
        icons_[i] = product_icons_of(product_registrations[i]);
      }
    });
    return icons_[registration];
  }

 private:
  std::once_flag read_;
  std::array<std::vector<std::string>, std::size(product_registrations)> icons_;
};

// The ProductIcon of the first product that names `key`, per registration;
// a registration's search ends there even when that file is missing.
std::optional<std::string> product_icon_for(ProductIcons& products, const std::string& key) {
  for (std::size_t registration = 0; registration < std::size(product_registrations); ++registration) {
    for (const std::string& icon : products.of(registration)) {
      if (icon.find(key) == std::string::npos) continue;
      if (exists(icon)) return icon;
      break;
    }
  }
  return std::nullopt;
}

std::string parent_of(const std::string& windows_path) {
  const std::size_t cut = windows_path.find_last_of("\\/");
  if (cut == std::string::npos) return {};
  // "C:\app.exe" has the parent "C:\" (a drive root, which is never walked).
  return windows_path.substr(0, cut == 2 && windows_path[1] == ':' ? 3 : cut);
}

std::string without_quotes(const std::string& text) {
  const std::size_t first = text.find_first_not_of('"');
  if (first == std::string::npos) return {};
  const std::size_t last = text.find_last_not_of('"');
  return text.substr(first, last - first + 1);
}

std::uint64_t measured_size(const ProgramInfo& incoming) {
  std::vector<std::string> candidates;
  if (!incoming.install_location.empty()) candidates.push_back(without_quotes(incoming.install_location));
  if (!incoming.display_icon.empty()) candidates.push_back(parent_of(incoming.display_icon));
  if (!incoming.uninstall_string.empty()) candidates.push_back(parent_of(extract_exe_path(incoming.uninstall_string)));
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const std::string& folder = candidates[i];
    // A folder named twice (the icon sits in the install folder) would give
    // the same total again.
    if (std::find(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(i), folder) !=
        candidates.begin() + static_cast<std::ptrdiff_t>(i)) {
      continue;
    }
    auto total = folder_size(folder);
    if (total && *total > incoming.estimate_size) return *total;
  }
  return incoming.estimate_size;
}

ProgramInfo settle_icon_path(ProgramInfo program, ProductIcons& products) {
  const std::uint64_t size = measured_size(program);
  if (!exists(program.display_icon)) {
    program.display_icon.clear();
    program.icon_source = icon_from_display_icon;
    if (auto icon = product_icon_for(products, program.key)) {
      program.display_icon = std::move(*icon);
      program.icon_source = icon_from_product;
    }
    if (program.display_icon.empty() && !program.uninstall_string.empty()) {
      std::string uninstaller = extract_exe_path(program.uninstall_string);
      if (exists(uninstaller)) {
        program.display_icon = std::move(uninstaller);
        program.icon_source = icon_from_uninstaller;
      }
    }
  }
  program.estimate_size = size;
  return program;
}

}  // namespace

ProgramInfo find_msi_product_icon(ProgramInfo program) {
  ProductIcons products;
  return settle_icon_path(std::move(program), products);
}

void resolve_msi_icons(std::vector<ProgramInfo>& programs) {
  ProductIcons products;
  run_bounded(programs.size(), icon_worker_limit(), [&](std::size_t i) {
    try {
      programs[i] = settle_icon_path(programs[i], products);
    } catch (...) {
      // A record whose icon path could not be settled keeps what it had;
      // the list is delivered whole.
    }
  });
}

}  // namespace vemora

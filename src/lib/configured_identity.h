// The product name and version as configured, for the commands that report
// them.
//
// Start-up stores the configured values once before the windows exist;
// readers get a copy (nothing until then, which the commands treat as "not
// configured"). Safe from any thread.
#pragma once

#include <optional>
#include <string>

namespace vemora {

struct ConfiguredIdentity {
  std::optional<std::string> product_name;
  std::optional<std::string> version;
};

void set_configured_identity(ConfiguredIdentity identity);
ConfiguredIdentity configured_identity();

}  // namespace vemora

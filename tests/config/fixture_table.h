// The asset table packed at build time from tests/config/fixture.
#pragma once

#include "config/asset_table.h"

namespace vemora {

const AssetTable& fixture_asset_table();

}  // namespace vemora

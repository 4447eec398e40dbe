// The five table models in the fixed order of start-up initialisation and
// migration: app, component, download, setting, update.
#pragma once

#include <array>
#include <functional>

#include "utils/database/model.h"

namespace vemora {

std::array<std::reference_wrapper<const db::TableModel>, 5> table_models();

}  // namespace vemora

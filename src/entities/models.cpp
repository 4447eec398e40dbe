/*
 * Collects the five entity models into one array of const references; nothing is copied, so the
 * array refers to the very objects the accessors return.
 */
#include "entities/models.h"

#include "entities/app.h"
#include "entities/component.h"
#include "entities/download.h"
#include "entities/setting.h"
#include "entities/update.h"

namespace vemora {

std::array<std::reference_wrapper<const db::TableModel>, 5> table_models() {
  return {std::cref(app_model()), std::cref(component_model()), std::cref(download_model()), std::cref(setting_model()),
          std::cref(update_model())};
}

}  // namespace vemora

/*
 * Maps the variant index to a name, so the cases follow the order of Value's alternatives.
 */
#include "utils/database/value.h"

namespace vemora::db {

std::string_view storage_class_name(const Value& v) {
  switch (v.index()) {
    case 0: return "NULL";
    case 1: return "integer";
    case 2: return "real";
    default: return "text";
  }
}

}  // namespace vemora::db

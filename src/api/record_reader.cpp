#include "api/record_reader.h"

namespace vemora {

// Ends the `read_value` recursion of the templates at the four plain types, each taken straight
// from the reader.
void read_value(JsonReader& reader, std::int64_t& out) { out = reader.read_int64(); }
void read_value(JsonReader& reader, std::string& out) { reader.read_string(out); }
void read_value(JsonReader& reader, bool& out) { out = reader.read_bool(); }
void read_value(JsonReader& reader, nlohmann::json& out) { out = reader.read_any(); }

}  // namespace vemora

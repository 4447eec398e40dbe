// Prints the argument keys of every command in the command table as one JSON
// object {"command": ["key", ...]}, in table order. The UI's tests compare
// their command wrappers with it, so a key renamed on either side fails.
// Usage: vemora_command_args OUTPUT.json
#include <fstream>
#include <iostream>

#include <nlohmann/json.hpp>

#include "lib/command_table.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: vemora_command_args OUTPUT.json\n";
    return 2;
  }
  nlohmann::ordered_json table = nlohmann::ordered_json::object();
  for (const vemora::CommandSpec& spec : vemora::command_table()) {
    nlohmann::json keys = nlohmann::json::array();
    for (const vemora::ArgSpec& arg : spec.args) keys.push_back(std::string(arg.key));
    table[std::string(spec.name)] = keys;
  }
  std::ofstream out(argv[1]);
  out << table.dump(2) << '\n';
  return out.good() ? 0 : 1;
}

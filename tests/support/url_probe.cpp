// Reads one JSON string per line and writes, per line, the URL as the parser
// serialises it (a JSON string) or null where it refuses the input. The URL
// differential test feeds it the same inputs as the reference parser.
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "support/url.h"

int main() {
  std::ios::sync_with_stdio(false);
  std::string line;
  while (std::getline(std::cin, line)) {
    const auto input = nlohmann::json::parse(line).get<std::string>();
    const auto url = vemora::parse_url(input);
    std::cout << (url ? nlohmann::json(url->href()) : nlohmann::json(nullptr))
                     .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
              << '\n';
  }
}

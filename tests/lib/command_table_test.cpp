#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>

#include "lib/command_table.h"

namespace vemora {
namespace {

struct Read {
  std::string key;
  std::string type;
  bool operator<(const Read& other) const { return std::tie(key, type) < std::tie(other.key, other.type); }
};

// The accessor a body calls for each argument type.
std::string accessor_of(ArgType type) {
  switch (type) {
    case ArgType::integer: return "integer";
    case ArgType::unsigned_integer: return "unsigned_integer";
    case ArgType::int32: return "int32";
    case ArgType::boolean: return "boolean";
    case ArgType::string: return "text";
  }
  return "?";
}

std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The arguments each command body in the sources takes, by the body's name.
// A body runs from its signature to the first closing brace in column one,
// as every body here is written.
std::map<std::string, std::set<Read>> reads_of_bodies() {
  static const std::regex signature(R"(CommandOutcome (\w+)\(CommandContext&\s*\w*,\s*const Args& args\)\s*\{)");
  static const std::regex read(R"(args\.(\w+)\(\"([^\"]*)\"\))");
  std::map<std::string, std::set<Read>> bodies;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(std::string(VEMORA_SOURCE_DIR) + "/src")) {
    if (entry.path().extension() != ".cpp") continue;
    const std::string text = file_text(entry.path());
    for (std::sregex_iterator at(text.begin(), text.end(), signature), end; at != end; ++at) {
      const auto from = static_cast<std::size_t>(at->position() + at->length());
      const std::string body = text.substr(from, text.find("\n}", from) - from);
      std::set<Read>& reads = bodies[(*at)[1]];
      for (std::sregex_iterator r(body.begin(), body.end(), read); r != end; ++r) reads.insert({(*r)[2], (*r)[1]});
    }
  }
  return bodies;
}

// A body takes its arguments by the keys its row names; a key the row does
// not name, or one taken as another type, would throw only once a page made
// the call. Bodies are named after their commands.
TEST(CommandTable, EveryBodyTakesExactlyTheKeysItsRowNames) {
  const auto bodies = reads_of_bodies();
  ASSERT_FALSE(bodies.empty());
  for (const auto& [name, reads] : bodies) {
    const CommandSpec* spec = find_command(name);
    ASSERT_NE(spec, nullptr) << "a body that takes arguments has no row: " << name;
    std::set<Read> named;
    for (const ArgSpec& arg : spec->args) named.insert({std::string(arg.key), accessor_of(arg.type)});
    for (const Read& read : reads) {
      EXPECT_TRUE(named.count(read)) << name << " takes `" << read.key << "` as " << read.type
                                     << ", which its row does not name";
    }
    for (const Read& key : named) {
      EXPECT_TRUE(reads.count(key)) << name << " leaves `" << key.key << "` (" << key.type << ") unread";
    }
  }
  for (const CommandSpec& spec : command_table()) {
    if (spec.args.empty()) continue;
    EXPECT_TRUE(bodies.count(std::string(spec.name))) << "no body found for " << spec.name;
  }
}

}  // namespace
}  // namespace vemora

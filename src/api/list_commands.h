// The catalogue's list and search commands.
//
// Each builds one request path from its arguments, fetches it with
// `api_get`, applies the success rule and the empty-list rule ("没有数据"
// for an empty recommendation, search or suggestion list; the category
// commands answer an empty array) and answers the payload as JSON. They keep
// nothing between calls. Texts placed in a request are percent-encoded as
// one query value (a keyword holding "&", "=", "#" or "+" is searched for as
// that text); integers are written in decimal. The functions in
// `vemora::catalogue` take the base URL so tests can use their own server;
// the command bodies pass `API_BASE_URL`. They run as network-pool tasks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "bridge/command.h"
#include "support/result.h"

namespace vemora::catalogue {

CommandOutcome category_data(std::string_view base);
CommandOutcome game_category_data(std::string_view base);
CommandOutcome category_app_data(std::string_view base, std::int64_t category, std::int64_t size, std::int64_t page);
CommandOutcome guest_data(std::string_view base, std::int64_t cate_id, std::int64_t size, std::int64_t page,
                          std::int64_t exclude);
CommandOutcome more_data(std::string_view base, std::int64_t size, std::int64_t page);
CommandOutcome search_data(std::string_view base, const std::string& keyword, std::int64_t size, std::int64_t page);
CommandOutcome search_suggest_data(std::string_view base, const std::string& keyword, std::int64_t size,
                                   std::int64_t page);

// A suggestion's id text as a signed 64-bit decimal: an optional sign, then
// digits only. The error texts are "cannot parse integer from empty
// string", "invalid digit found in string", "number too large to fit in
// target type" and "number too small to fit in target type".
Result<std::int64_t> parse_app_id_text(std::string_view text);

}  // namespace vemora::catalogue

namespace vemora::commands {

CommandOutcome category_data(CommandContext& context, const Args& args);
CommandOutcome game_category_data(CommandContext& context, const Args& args);
CommandOutcome category_app_data(CommandContext& context, const Args& args);
CommandOutcome guest_data(CommandContext& context, const Args& args);
CommandOutcome more_data(CommandContext& context, const Args& args);
CommandOutcome search_data(CommandContext& context, const Args& args);
CommandOutcome search_suggest_data(CommandContext& context, const Args& args);

}  // namespace vemora::commands

/*
 * Turns each catalogue command into a request path, fetches it as a typed record and writes the
 * payload back as JSON. `categories_at` and `page_at` hold the steps several commands share, so
 * those commands differ just in path and record type; the suggestion search goes further and
 * fetches one detail record per hit. Errors travel as returned results, and each step is checked
 * before its value is used. The functions in `commands` unpack the arguments and hand them on with
 * `API_BASE_URL`.
 */
#include "api/list_commands.h"

#include <limits>
#include <vector>

#include "api/app_data_resp.h"
#include "api/catalogue_client.h"
#include "support/json_writer.h"
#include "support/url.h"

namespace vemora::catalogue {
namespace {

constexpr std::string_view kNoData = "没有数据";

// Yields decimal digits with at most a leading minus, so the result can go into a path or query
// without percent-encoding.
std::string number(std::int64_t value) { return std::to_string(value); }

CommandOutcome categories_at(std::string_view base, std::string_view path) {
  auto data = success_data(api_get<std::vector<Category>>(base, path));
  if (!data) return make_error(data.error());
  return to_json(*data);
}

// Recommendation and search pages: an empty `data` is no answer.
template <typename Page>
CommandOutcome page_at(std::string_view base, const std::string& path) {
  // `Page` needs a `data` member with `empty()`. That list decides whether there is an answer, but
  // the whole record is written.
  auto page = success_data(api_get<Page>(base, path));
  if (!page) return make_error(page.error());
  // Tested after the error check, so a failed request keeps its own error text instead of the
  // no-data one.
  if (page->data.empty()) return make_error(std::string(kNoData));
  return to_json(*page);
}

}  // namespace

CommandOutcome category_data(std::string_view base) { return categories_at(base, "/api/v1/categories"); }

CommandOutcome game_category_data(std::string_view base) { return categories_at(base, "/api/v1/categories/type/game"); }

CommandOutcome category_app_data(std::string_view base, std::int64_t category, std::int64_t size, std::int64_t page) {
  const std::string path =
      "/api/v1/categories/apps/" + number(category) + "?size=" + number(size) + "&page=" + number(page);
  auto data = success_data(api_get<CategoryApp>(base, path));
  if (!data) return make_error(data.error());
  // Unwraps the answer: just the `cate_data` member is written, whereas `page_at` writes the whole
  // record.
  return to_json(data->cate_data);
}

CommandOutcome guest_data(std::string_view base, std::int64_t cate_id, std::int64_t size, std::int64_t page,
                          std::int64_t exclude) {
  return page_at<PageData>(base, "/api/v1/apps/recommendations/like?cate_id=" + number(cate_id) +
                                     "&page=" + number(page) + "&size=" + number(size) + "&exclude=" + number(exclude));
}

CommandOutcome more_data(std::string_view base, std::int64_t size, std::int64_t page) {
  return page_at<PageData>(base, "/api/v1/apps/recommendations/more?page=" + number(page) + "&size=" + number(size));
}

CommandOutcome search_data(std::string_view base, const std::string& keyword, std::int64_t size, std::int64_t page) {
  return page_at<SearchData>(base, "/api/v1/search/apps?q=" + percent_encode_component(keyword) +
                                       "&page=" + number(page) + "&size=" + number(size));
}

Result<std::int64_t> parse_app_id_text(std::string_view text) {
  if (text.empty()) return make_error("cannot parse integer from empty string");
  bool negative = false;
  if (text[0] == '+' || text[0] == '-') {
    negative = text[0] == '-';
    text.remove_prefix(1);
    // A lone sign counts as a bad digit, not as an empty string.
    if (text.empty()) return make_error("invalid digit found in string");
  }
  // Accumulate towards the sign so the smallest value fits.
  std::int64_t value = 0;
  // Digits are taken from the left and the first problem ends the parse, so a number that
  // overflows before a stray character reports the overflow.
  for (char c : text) {
    if (c < '0' || c > '9') return make_error("invalid digit found in string");
    const int digit = c - '0';
    if (negative) {
      // Tests before multiplying, because signed overflow is undefined. With value
      // -922337203685477580, digit 8 gives the bound -922337203685477580 and passes, reaching the
      // smallest 64-bit value; digit 9 gives -922337203685477579 and fails.
      if (value < (std::numeric_limits<std::int64_t>::min() + digit) / 10) {
        return make_error("number too small to fit in target type");
      }
      value = value * 10 - digit;
    } else {
      // The mirrored bound: after 922337203685477580 a 7 still fits and gives the largest value,
      // while an 8 lowers the bound to 922337203685477579 and fails.
      if (value > (std::numeric_limits<std::int64_t>::max() - digit) / 10) {
        return make_error("number too large to fit in target type");
      }
      value = value * 10 + digit;
    }
  }
  return value;
}

CommandOutcome search_suggest_data(std::string_view base, const std::string& keyword, std::int64_t size,
                                   std::int64_t page) {
  auto suggestions = success_data(api_get<std::vector<SearchSuggestData>>(
      base, "/api/v1/search/suggestions?q=" + percent_encode_component(keyword) + "&page=" + number(page) +
                "&size=" + number(size)));
  if (!suggestions) return make_error(suggestions.error());
  if (suggestions->empty()) return make_error(std::string(kNoData));
  // One after another, in list order; the first failure ends the command.
  JsonWriter w;
  w.begin_array();
  for (const SearchSuggestData& suggestion : *suggestions) {
    // Each id is parsed just before its own fetch, so a bad third id is reported after two details
    // have already been fetched. Returning early drops the array begun in `w`, so no partial list
    // is answered.
    auto id = parse_app_id_text(suggestion.app_id);
    if (!id) return make_error(id.error());
    auto record = fetch_app_detail(base, *id);
    if (!record) return make_error(record.error());
    write_json(w, *record);
  }
  w.end_array();
  return w.take();
}

}  // namespace vemora::catalogue

namespace vemora::commands {

CommandOutcome category_data(CommandContext&, const Args&) { return catalogue::category_data(API_BASE_URL); }

CommandOutcome game_category_data(CommandContext&, const Args&) { return catalogue::game_category_data(API_BASE_URL); }

CommandOutcome category_app_data(CommandContext&, const Args& args) {
  return catalogue::category_app_data(API_BASE_URL, args.integer("category"), args.integer("size"),
                                      args.integer("page"));
}

CommandOutcome guest_data(CommandContext&, const Args& args) {
  // All four are 64-bit integers, so the compiler will not notice a swap: size comes before page
  // here, although the query writes page first.
  return catalogue::guest_data(API_BASE_URL, args.integer("cateId"), args.integer("size"), args.integer("page"),
                               args.integer("exclude"));
}

CommandOutcome more_data(CommandContext&, const Args& args) {
  return catalogue::more_data(API_BASE_URL, args.integer("size"), args.integer("page"));
}

CommandOutcome search_data(CommandContext&, const Args& args) {
  return catalogue::search_data(API_BASE_URL, args.text("keyword"), args.integer("size"), args.integer("page"));
}

CommandOutcome search_suggest_data(CommandContext&, const Args& args) {
  return catalogue::search_suggest_data(API_BASE_URL, args.text("keyword"), args.integer("size"), args.integer("page"));
}

}  // namespace vemora::commands

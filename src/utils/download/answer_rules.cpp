#include "utils/download/answer_rules.h"

#include <charconv>
#include <limits>

namespace vemora {
namespace {

bool visible_ascii(std::string_view text) {
  for (unsigned char c : text) {
    if (c != '\t' && (c < 32 || c > 126)) return false;
  }
  return true;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool parse_u64(std::string_view text, bool allow_plus, std::uint64_t& value) {
  if (allow_plus && !text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

ContentRange parse_content_range(std::string_view value) {
  ContentRange range;
  if (!visible_ascii(value)) return range;
  value = trim(value);
  constexpr std::string_view kUnit = "bytes ";
  if (value.substr(0, kUnit.size()) != kUnit) return range;
  const auto slash = value.rfind('/');
  if (slash == std::string_view::npos) return range;
  range.has_complete_length = parse_u64(trim(value.substr(slash + 1)), true, range.complete_length);
  const std::string_view span = trim(value.substr(kUnit.size(), slash - kUnit.size()));
  if (span != "*") {
    const auto dash = span.find('-');
    std::uint64_t last = 0;
    if (dash == std::string_view::npos || !parse_u64(span.substr(0, dash), false, range.first) ||
        !parse_u64(span.substr(dash + 1), false, last)) {
      return range;
    }
    range.has_first = true;
  }
  range.valid = true;
  return range;
}

AnswerPlan judge_answer(long status, std::uint64_t offset, std::optional<std::string_view> content_range,
                        std::optional<std::uint64_t> content_length, std::uint64_t expected_size) {
  const ContentRange range = content_range ? parse_content_range(*content_range) : ContentRange{};
  if (status == 200) {
    return {offset == 0 ? AnswerDecision::write_from_offset : AnswerDecision::write_from_zero,
            content_length.value_or(0)};
  }
  if (status == 206) {
    if (!range.valid || !range.has_first || range.first != offset) return {};
    std::uint64_t total = offset;
    if (range.has_complete_length) {
      total = range.complete_length;
    } else if (content_length && *content_length <= std::numeric_limits<std::uint64_t>::max() - offset) {
      total = offset + *content_length;
    }
    return {AnswerDecision::write_from_offset, total};
  }
  if (status == 416) {
    const std::uint64_t complete = range.valid && range.has_complete_length ? range.complete_length : expected_size;
    if (offset > 0 && complete > 0 && offset == complete) return {AnswerDecision::verify_as_is, offset};
    if (offset > 0) return {AnswerDecision::restart_from_zero, 0};
  }
  return {};
}

}  // namespace vemora

/*
 * Turns the status, headers and offset of a transfer's answer into a plan, with no I/O and no
 * shared state. judge_answer reads the Content-Range through parse_content_range and picks one
 * decision with its total and limit. kept_validator chooses the text stored beside a partial file,
 * and names_another_file later compares that text with a new answer to give judge_answer its
 * another_file.
 */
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

// The whole text must be digits: "12a" stops early and fails, as does a number past 64 bits.
// from_chars takes no plus sign itself, so allow_plus strips one first.
bool parse_u64(std::string_view text, bool allow_plus, std::uint64_t& value) {
  if (allow_plus && !text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

// What a validator may be, so it goes back into a request header unchanged.
constexpr std::size_t kMaxValidator = 1024;

bool header_text(std::string_view text) {
  if (text.empty() || text.size() > kMaxValidator) return false;
  for (unsigned char c : text) {
    if (c < 32 || c > 126) return false;
  }
  return true;
}

// "opaque" in quotes, no quote inside; a weak tag starts "W/".
bool strong_entity_tag(std::string_view tag) {
  // The next quote after the opening one must be the last character, so "a"b" fails, and W/"a"
  // fails on its first character.
  return header_text(tag) && tag.size() >= 2 && tag.front() == '"' && tag.find('"', 1) == tag.size() - 1;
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
  // The unit holds no slash, so slash is at least kUnit.size() and the subtraction cannot wrap.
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
                        std::optional<std::uint64_t> content_length, std::uint64_t expected_size, bool another_file) {
  const ContentRange range = content_range ? parse_content_range(*content_range) : ContentRange{};
  // An announced length wins even when it is 0, while an expected size of 0 means unknown and sets
  // no limit.
  const auto limit_of = [&](std::optional<std::uint64_t> answered) -> std::optional<std::uint64_t> {
    if (answered) return answered;
    if (expected_size > 0) return expected_size;
    return std::nullopt;
  };
  if (status == 200) {
    return {offset == 0 ? AnswerDecision::write_from_offset : AnswerDecision::write_from_zero,
            content_length.value_or(0), limit_of(content_length)};
  }
  if (status == 206) {
    // The empty plan is a refusal. This test comes before another_file, so a wrong start is
    // refused whatever the validator says.
    if (!range.valid || !range.has_first || range.first != offset) return {};
    if (another_file) return {AnswerDecision::restart_from_zero, 0, std::nullopt};
    std::uint64_t total = offset;
    std::optional<std::uint64_t> answered;
    if (range.has_complete_length) {
      total = range.complete_length;
      answered = total;
    } else if (content_length && *content_length <= std::numeric_limits<std::uint64_t>::max() - offset) {
      // The body is only the rest: offset 300 and a length of 700 make 1000. A length whose sum
      // would wrap is passed over, and the limit falls back to the expected size.
      total = offset + *content_length;
      answered = total;
    }
    const auto limit = limit_of(answered);
    // The limit may also be the expected size: 500 bytes on disk against an expected 400 restart,
    // while equal lengths go on.
    if (limit && *limit < offset) return {AnswerDecision::restart_from_zero, 0, std::nullopt};
    return {AnswerDecision::write_from_offset, total, limit};
  }
  if (status == 416) {
    if (offset > 0 && another_file) return {AnswerDecision::restart_from_zero, 0, std::nullopt};
    const std::uint64_t complete = range.valid && range.has_complete_length ? range.complete_length : expected_size;
    if (offset > 0 && complete > 0 && offset == complete) return {AnswerDecision::verify_as_is, offset, std::nullopt};
    // At offset 0 a 416 falls through to the refusal below, since a restart would only ask for the
    // same thing again.
    if (offset > 0) return {AnswerDecision::restart_from_zero, 0, std::nullopt};
  }
  if (status == 404 || status == 410) return {AnswerDecision::gone, 0, std::nullopt};
  return {};
}

std::optional<std::string> kept_validator(std::optional<std::string_view> etag,
                                          std::optional<std::string_view> last_modified) {
  if (etag && strong_entity_tag(*etag)) return std::string(*etag);
  if (last_modified && header_text(*last_modified)) return std::string(*last_modified);
  return std::nullopt;
}

bool names_another_file(std::string_view kept, std::optional<std::string_view> etag,
                        std::optional<std::string_view> last_modified) {
  // kept_validator keeps an entity tag only with its opening quote, so the first character tells a
  // tag from a date.
  const bool kept_entity_tag = !kept.empty() && kept.front() == '"';
  const std::optional<std::string_view> same_kind = kept_entity_tag ? etag : last_modified;
  return same_kind && *same_kind != kept;
}

}  // namespace vemora

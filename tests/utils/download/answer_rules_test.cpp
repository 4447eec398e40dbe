// The answer rules alone: which answers continue a partial file, how far
// a body may go, what a partial file keeps of its first answer.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "utils/download/answer_rules.h"

namespace vemora {
namespace {

// A 206 is the rest of the file only when it starts where the partial file
// ends; from any other byte its body would not fit after the partial file.
TEST(AnswerRules, A206IsWrittenOnlyFromThePartialFilesLength) {
  struct Case {
    std::uint64_t offset;
    std::optional<std::string_view> content_range;
    AnswerDecision decision;
  } cases[] = {
      {1000, "bytes 1000-4999/5000", AnswerDecision::write_from_offset},
      {1000, "bytes 0-4999/5000", AnswerDecision::refuse},
      {1000, "bytes 999-4999/5000", AnswerDecision::refuse},
      {1000, "bytes 1001-4999/5000", AnswerDecision::refuse},
      {0, "bytes 100-4999/5000", AnswerDecision::refuse},
      {1000, "bytes */5000", AnswerDecision::refuse},
      {1000, std::nullopt, AnswerDecision::refuse},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(judge_answer(206, c.offset, c.content_range, 4000, 5000).decision, c.decision)
        << c.offset << " " << c.content_range.value_or("(none)");
  }
}

// How far a body may go, what a partial file keeps of its first answer to
// resume with, and which answers to a resume are of another file.
TEST(AnswerRules, LimitsValidatorsAndAnswersOfAnotherFile) {
  using std::nullopt;
  struct Limit {
    long status;
    std::uint64_t offset;
    std::optional<std::string_view> content_range;
    std::optional<std::uint64_t> length;
    std::uint64_t size;
    bool another_file;
    AnswerDecision decision;
    std::optional<std::uint64_t> limit;
  } limits[] = {
      {200, 0, nullopt, 4000, 5000, false, AnswerDecision::write_from_offset, 4000},     // the answer's length
      {200, 0, nullopt, nullopt, 5000, false, AnswerDecision::write_from_offset, 5000},  // else the record's size
      {200, 0, nullopt, nullopt, 0, false, AnswerDecision::write_from_offset, nullopt},  // else none
      {200, 1000, nullopt, nullopt, 5000, false, AnswerDecision::write_from_zero, 5000},
      {206, 1000, "bytes 1000-4999/5000", 4000, 9000, false, AnswerDecision::write_from_offset, 5000},
      {206, 1000, "bytes 1000-4999/*", 4000, 9000, false, AnswerDecision::write_from_offset, 5000},
      {206, 1000, "bytes 1000-4999/*", nullopt, 9000, false, AnswerDecision::write_from_offset, 9000},
      // No file can continue a partial file longer than the whole.
      {206, 1000, "bytes 1000-4999/*", nullopt, 600, false, AnswerDecision::restart_from_zero, nullopt},
      {206, 1000, "bytes 1000-4999/5000", 4000, 5000, true, AnswerDecision::restart_from_zero, nullopt},
      {416, 5000, "bytes */5000", 0, 5000, false, AnswerDecision::verify_as_is, nullopt},
      {416, 5000, "bytes */5000", 0, 5000, true, AnswerDecision::restart_from_zero, nullopt},
      {200, 1000, nullopt, 5000, 5000, true, AnswerDecision::write_from_zero, 5000},
      {404, 1000, nullopt, 100, 5000, false, AnswerDecision::gone, nullopt},
      {410, 0, nullopt, 100, 5000, false, AnswerDecision::gone, nullopt},
      {500, 0, nullopt, 100, 5000, false, AnswerDecision::refuse, nullopt},
  };
  for (const Limit& c : limits) {
    const AnswerPlan plan = judge_answer(c.status, c.offset, c.content_range, c.length, c.size, c.another_file);
    EXPECT_EQ(plan.decision, c.decision) << c.status << " " << c.content_range.value_or("") << " " << c.size;
    if (plan.decision == AnswerDecision::write_from_offset || plan.decision == AnswerDecision::write_from_zero) {
      EXPECT_EQ(plan.limit, c.limit) << c.status << " " << c.content_range.value_or("") << " " << c.size;
    }
  }

  const std::string date = "Tue, 14 Nov 2023 22:13:21 GMT";
  struct Kept {
    std::optional<std::string_view> etag;
    std::optional<std::string_view> last_modified;
    std::optional<std::string> kept;
  } kept[] = {
      {"\"abc\"", date, "\"abc\""},  // a strong ETag first
      {"W/\"abc\"", date, date},     // a weak one cannot ask for a range
      {"W/\"abc\"", nullopt, nullopt}, {nullopt, date, date},
      {"abc", nullopt, nullopt},  // not an entity tag
      {"\"a\x01\"", nullopt, nullopt}, {std::string_view("\"a\"\0", 4), nullopt, nullopt},
      {nullopt, nullopt, nullopt},
  };
  for (const Kept& c : kept) EXPECT_EQ(kept_validator(c.etag, c.last_modified), c.kept) << c.etag.value_or("");
  const std::string long_tag = "\"" + std::string(1100, 'a') + "\"";
  EXPECT_EQ(kept_validator(long_tag, nullopt), std::nullopt);

  struct Another {
    std::string_view kept;
    std::optional<std::string_view> etag;
    std::optional<std::string_view> last_modified;
    bool another;
  } another[] = {
      {"\"abc\"", "\"abc\"", nullopt, false},
      {"\"abc\"", "\"abd\"", nullopt, true},
      {"\"abc\"", "W/\"abc\"", nullopt, true},  // a weak tag never matches a strong one
      {"\"abc\"", nullopt, date, false},        // nothing to compare with
      {date, nullopt, date, false},
      {date, "\"abc\"", "Tue, 14 Nov 2023 22:13:22 GMT", true},
      {date, "\"abc\"", nullopt, false},
  };
  for (const Another& c : another) {
    EXPECT_EQ(names_another_file(c.kept, c.etag, c.last_modified), c.another) << c.kept << " " << c.etag.value_or("");
  }
}

}  // namespace
}  // namespace vemora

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

}  // namespace
}  // namespace vemora

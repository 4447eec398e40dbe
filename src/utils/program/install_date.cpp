#include "utils/program/install_date.h"

#include <cstdio>
#include <ctime>

#include "support/unicode.h"

namespace vemora {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Four ASCII digits, or "+" and three: an unsigned decimal number, which
// must not be zero.
bool starts_with_year(std::string_view text) {
  const std::size_t first_digit = text[0] == '+' ? 1 : 0;
  bool nonzero = false;
  for (std::size_t i = first_digit; i < 4; ++i) {
    if (!is_digit(text[i])) return false;
    nonzero = nonzero || text[i] != '0';
  }
  return nonzero;
}

}  // namespace

std::string local_date_of(std::uint64_t unix_seconds) {
  std::time_t when = static_cast<std::time_t>(unix_seconds);
  std::tm local{};
  if (localtime_r(&when, &local) == nullptr) return {};
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  return text;
}

std::string install_date_from(std::string_view text, const std::string& key_date) {
  if (text.size() < 5) return key_date;
  if (!starts_with_year(text)) return {};
  if (text.size() != 8) return key_date;
  std::string_view month = text.substr(4, 2);
  std::string_view day = text.substr(6, 2);
  // A character split at byte 6 gives no date rather than broken text.
  if (!is_valid_utf8(month) || !is_valid_utf8(day)) return {};
  return std::string(text.substr(0, 4)) + "-" + std::string(month) + "-" + std::string(day);
}

}  // namespace vemora

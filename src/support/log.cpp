/*
 * Stamps messages with the current time and sends them to standard output, the debugger channel or
 * both. The clock is read as FILETIME ticks and then reduced to Unix milliseconds.
 */
#include "support/log.h"

#include <chrono>
#include <cstdio>

#include "platform/debug_output.h"

namespace vemora {

std::uint64_t filetime_to_unix_millis(std::uint64_t filetime) {
  if (filetime < kUnixEpochFiletime) return 0;
  const std::uint64_t d = filetime - kUnixEpochFiletime;
  // Whole seconds and the remainder are converted separately, with fractions of a millisecond cut
  // off: 12345678 ticks give 1000 + 234 = 1234.
  return (d / 10000000ULL) * 1000ULL + (d % 10000000ULL) / 10000ULL;
}

std::string format_timestamp_for(std::uint64_t unix_millis) {
  std::string digits = std::to_string(unix_millis);
  std::string out = "[";
  // Padding applies only to short numbers, as the unsigned subtraction would wrap for longer ones;
  // 42 gets eight spaces.
  if (digits.size() < 10) out.append(10 - digits.size(), ' ');
  out += digits;
  out += ']';
  return out;
}

std::uint64_t system_time_as_filetime() {
  using namespace std::chrono;
  const auto since_epoch = system_clock::now().time_since_epoch();
  const auto ticks = duration_cast<duration<std::int64_t, std::ratio<1, 10000000>>>(since_epoch).count();
  // A clock set before 1601 has no FILETIME and is reported as 0.
  if (ticks < 0 && static_cast<std::uint64_t>(-ticks) > kUnixEpochFiletime) return 0;
  return static_cast<std::uint64_t>(static_cast<std::int64_t>(kUnixEpochFiletime) + ticks);
}

std::string format_timestamp() { return format_timestamp_for(filetime_to_unix_millis(system_time_as_filetime())); }

static std::string stamped(std::string_view message) {
  std::string line = format_timestamp();
  line += ' ';
  line += message;
  line += '\n';
  return line;
}

std::string debug_log_text(std::string_view message) {
  if (message.find('\0') != std::string_view::npos) return {};
  return stamped(message);
}

void debug_log(std::string_view message) { platform::write_debug_output(debug_log_text(message)); }

static void write_out(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

void log_line(std::string_view message) {
  // Standard output gets the whole message by length, even one with a NUL, for which the debugger
  // channel is handed empty text.
  write_out(stamped(message));
  debug_log(message);
}

void print_line(std::string_view message) {
  std::string line(message);
  line += '\n';
  write_out(line);
}

}  // namespace vemora

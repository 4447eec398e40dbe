// The diagnostic log line and the plain output line.
//
// A log line is "[" + Unix milliseconds right-aligned in ten places + "] " +
// message + "\n". `log_line` prints it to standard output and then hands the
// same message to `debug_log`, which writes its own freshly stamped line to
// the platform's debugger-output channel. A plain line is the message and
// "\n" alone, on standard output only: the store's progress and failure
// notes that scripts and tests read as they are. Both are flushed at once,
// so they keep their order among each other. Every function here is
// stateless and may be called from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vemora {

// FILETIME ticks (100 ns since 1601-01-01 UTC) of 1970-01-01 UTC.
inline constexpr std::uint64_t kUnixEpochFiletime = 116444736000000000ULL;

// Milliseconds since 1970 for a FILETIME tick count; 0 before 1970.
std::uint64_t filetime_to_unix_millis(std::uint64_t filetime);

// "[" + millis right-aligned in 10 places (longer numbers whole) + "]".
std::string format_timestamp_for(std::uint64_t unix_millis);

// The same for the system clock now.
std::string format_timestamp();

// The exact bytes handed to the debugger channel: the stamped line, or the
// empty text when the message holds a NUL (a C string cannot carry it).
std::string debug_log_text(std::string_view message);

void debug_log(std::string_view message);
void log_line(std::string_view message);
void print_line(std::string_view message);

// The current system time as FILETIME ticks.
std::uint64_t system_time_as_filetime();

}  // namespace vemora

// The exception barrier.
//
// Errors travel as `Result` texts; an exception that still escapes a command
// body, a pool task, a plain thread or a GLib callback must not reach the
// runtime (Asio and std::thread end the process on one). Every such entry
// point runs its work through `guarded`: what escapes is caught there and
// becomes the text "internal error: WHAT" (WHAT is the exception's own
// message, or "unknown exception" for something that is not a
// std::exception). Where nobody waits for an answer the text goes to the
// log with the place's tag in front. Stateless; any thread.
#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "support/result.h"

namespace vemora {

// "internal error: " + what the current exception says; call inside a catch.
std::string internal_error_text();

// Writes "[TAG] internal error: WHAT" for the current exception.
void log_internal_error(std::string_view tag);

// Runs `fn`; an exception is logged under `tag` and swallowed.
template <typename Fn>
void guarded(std::string_view tag, Fn&& fn) noexcept {
  try {
    std::forward<Fn>(fn)();
  } catch (...) {
    log_internal_error(tag);
  }
}

// Runs `fn` (which answers a Result-like value built from an Error); an
// exception becomes that value's error "internal error: WHAT".
template <typename Fn>
auto guarded_result(Fn&& fn) noexcept -> std::invoke_result_t<Fn> {
  using R = std::invoke_result_t<Fn>;
  try {
    return std::forward<Fn>(fn)();
  } catch (...) {
    try {
      return R(Error{internal_error_text()});
    } catch (...) {
      std::terminate();  // not even the error text fits in memory
    }
  }
}

}  // namespace vemora

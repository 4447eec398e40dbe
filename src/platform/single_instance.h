// The single-instance guard.
//
// On Windows the first launch owns the named mutex "<id>-sim" and a
// message-only window "<id>-siw" of class "<id>-sic"; a later launch finds
// both and sends that window its working directory and arguments in one
// WM_COPYDATA message, then ends. The owner's window lives on the thread
// that claimed, which must pump messages: `accept_second_launch` does so
// for the owner's window and answers what arrived.
//
// On Linux the first launch of a user owns a Unix socket named after the identifier
// in a folder only that user may enter ($XDG_RUNTIME_DIR, or a 0700 folder
// of its own under /tmp named with the uid). A later launch connects,
// checks that the listener belongs to the same uid, sends its arguments and
// working directory and is told to end (claims of one identifier take turns
// under a lock file beside the socket). The owner accepts on the main loop
// and reads each message from a peer of its own uid only; every such peer
// is a second launch, even when its message is too long or unreadable (the
// sender never fails on the bytes or the length of its arguments: invalid
// UTF-8 is replaced, an oversized list left out). Not thread-safe:
// one owner object, used from the main thread.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "support/result.h"

namespace vemora::platform {

struct SecondLaunch {
  std::vector<std::string> args;
  std::string working_dir;
};

// The running instance's claim: a listening socket (closed and unlinked on
// destruction), or a mutex and a message window (destroyed with it).
class InstanceOwner {
 public:
  struct State;  // the platform's own
  explicit InstanceOwner(std::unique_ptr<State> state);
  InstanceOwner(const InstanceOwner&) = delete;
  InstanceOwner& operator=(const InstanceOwner&) = delete;
  ~InstanceOwner();

  // Linux: a descriptor that becomes readable when a second launch waits
  // (the main loop watches it). Windows: -1, launches come as messages.
  int fd() const;
  // One waiting second launch, or nothing (on Linux also when the peer is
  // not this user). What of the message cannot be read is left empty.
  std::optional<SecondLaunch> accept_second_launch();

 private:
  std::unique_ptr<State> state_;
};

struct HandedOver {};

// Becomes the running instance, or hands `launch` over to the one already
// running.
using InstanceClaim = std::variant<std::unique_ptr<InstanceOwner>, HandedOver>;
Result<InstanceClaim> claim_single_instance(const std::string& identifier, const SecondLaunch& launch);

// Linux: the folder that holds the socket (created when it is the /tmp
// fallback).
Result<std::string> instance_socket_dir();

// The one message of a hand-over, the same on both systems: JSON with the
// arguments and the working directory. It never fails to encode and always
// fits `kMaxLaunchMessage` (invalid UTF-8 replaced, an oversized list left
// out); reading takes what it can and leaves the rest empty.
inline constexpr std::size_t kMaxLaunchMessage = 64 * 1024;
std::string encode_launch(const SecondLaunch& launch);
SecondLaunch decode_launch(const std::optional<std::string>& text);

}  // namespace vemora::platform

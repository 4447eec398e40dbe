// The single-instance guard.
//
// The first launch of a user owns a Unix socket named after the identifier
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

// The listening socket of the running instance; closes and unlinks it on
// destruction.
class InstanceOwner {
 public:
  InstanceOwner(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  InstanceOwner(const InstanceOwner&) = delete;
  InstanceOwner& operator=(const InstanceOwner&) = delete;
  ~InstanceOwner();

  int fd() const { return fd_; }
  // Accepts one pending connection; nothing when it is not a second launch
  // of this user (a foreign uid). What of the message cannot be read is
  // left empty.
  std::optional<SecondLaunch> accept_second_launch();

 private:
  int fd_;
  std::string path_;
};

struct HandedOver {};

// Becomes the running instance, or hands `launch` over to the one already
// running.
using InstanceClaim = std::variant<std::unique_ptr<InstanceOwner>, HandedOver>;
Result<InstanceClaim> claim_single_instance(const std::string& identifier, const SecondLaunch& launch);

// The folder that holds the socket (created when it is the /tmp fallback).
Result<std::string> instance_socket_dir();

}  // namespace vemora::platform

// Following a Windows run's descendants through process snapshots.
//
// Windows hands an orphan to nobody, so a run's descendants are found by
// walking snapshots of the process list: an entry is a descendant when its
// parent id is a process of the run and that process may really be its
// parent: created no later than the entry, and, when it has ended, ended no
// earlier than the entry was created. Ids are reused, so the id alone
// proves nothing. The console host Windows starts for a console program
// (conhost.exe) is the system's, never the run's. Under Wine a new process
// shows in the snapshots for a moment with no file name yet (the console
// host too), so such an entry is left undecided until a later snapshot
// names it; it cannot have made children before its image was loaded.
//
// `ChildWalk` is that bookkeeping without the system calls: the caller
// feeds it snapshots and end times and opens the candidates it asks about.
// Times are FILETIME ticks. One walk belongs to one thread at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vemora::platform {

struct SnapshotEntry {
  std::uint32_t pid = 0;
  std::uint32_t parent = 0;
  std::string exe;  // the executable's file name, UTF-8
};

struct FoundChild {
  std::uint32_t pid = 0;
  std::uint32_t parent = 0;
  std::uint64_t created = 0;
  bool operator==(const FoundChild&) const = default;
};

class ChildWalk {
 public:
  ChildWalk(std::uint32_t pid, std::uint64_t created) { processes_.push_back({pid, created, std::nullopt}); }

  // The snapshot's new descendants, in snapshot order. `created_of` opens a
  // candidate and answers its creation time, or nothing when it cannot be
  // opened (gone, or not ours to see); the caller keeps what it opened for
  // the entries answered and lets go of the rest.
  std::vector<FoundChild> take(const std::vector<SnapshotEntry>& snapshot,
                               const std::function<std::optional<std::uint64_t>(std::uint32_t)>& created_of);

  // A followed process ended at `exit_time`.
  void ended(std::uint32_t pid, std::uint64_t exit_time);

  bool all_ended() const;

  // The last snapshot held a possible descendant with no name yet: the run
  // is not over until a later snapshot has told what it is.
  bool undecided() const { return undecided_; }

  static bool is_console_host(const std::string& exe);

 private:
  struct Followed {
    std::uint32_t pid = 0;
    std::uint64_t created = 0;
    std::optional<std::uint64_t> exited;
  };
  bool is_followed(std::uint32_t pid) const;
  bool may_be_parent(std::uint32_t parent, std::uint64_t created) const;

  std::vector<Followed> processes_;
  bool undecided_ = false;
};

}  // namespace vemora::platform

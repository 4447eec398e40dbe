#include "platform/child_walk.h"

#include "support/ascii.h"

namespace vemora::platform {

bool ChildWalk::is_console_host(const std::string& exe) { return ascii_iequals(exe, "conhost.exe"); }

// A live process of that id is already followed: the id cannot name
// another process while it runs.
bool ChildWalk::is_followed(std::uint32_t pid) const {
  for (const auto& process : processes_) {
    if (process.pid == pid && !process.exited) return true;
  }
  return false;
}

bool ChildWalk::may_be_parent(std::uint32_t parent, std::uint64_t created) const {
  for (const auto& process : processes_) {
    if (process.pid != parent || process.created > created) continue;
    if (!process.exited || *process.exited >= created) return true;
  }
  return false;
}

std::vector<FoundChild> ChildWalk::take(const std::vector<SnapshotEntry>& snapshot,
                                        const std::function<std::optional<std::uint64_t>(std::uint32_t)>& created_of) {
  std::vector<FoundChild> found;
  undecided_ = false;
  std::vector<const SnapshotEntry*> waiting;
  for (const auto& entry : snapshot) waiting.push_back(&entry);
  // A grandchild may come before its parent in the snapshot: entries whose
  // parent is not (yet) ours are looked at again after each new find.
  for (bool grew = true; grew && !waiting.empty();) {
    grew = false;
    std::vector<const SnapshotEntry*> unknown_parent;
    for (const SnapshotEntry* entry : waiting) {
      if (entry->pid == 0 || entry->pid == entry->parent || is_followed(entry->pid)) continue;
      if (is_console_host(entry->exe)) continue;
      bool parent_known = false;
      for (const auto& process : processes_) parent_known = parent_known || process.pid == entry->parent;
      if (!parent_known) {
        unknown_parent.push_back(entry);
        continue;
      }
      if (entry->exe.empty()) {
        undecided_ = true;
        continue;
      }
      auto created = created_of(entry->pid);
      if (!created || !may_be_parent(entry->parent, *created)) continue;
      // An ended process of this id seen again with its own creation time
      // is that process, not a new one.
      bool seen = false;
      for (const auto& process : processes_) seen = seen || (process.pid == entry->pid && process.created == *created);
      if (seen) continue;
      processes_.push_back({entry->pid, *created, std::nullopt});
      found.push_back({entry->pid, entry->parent, *created});
      grew = true;
    }
    waiting = std::move(unknown_parent);
  }
  return found;
}

void ChildWalk::ended(std::uint32_t pid, std::uint64_t exit_time) {
  for (auto& process : processes_) {
    if (process.pid == pid && !process.exited) {
      process.exited = exit_time;
      return;
    }
  }
}

bool ChildWalk::all_ended() const {
  for (const auto& process : processes_) {
    if (!process.exited) return false;
  }
  return true;
}

}  // namespace vemora::platform

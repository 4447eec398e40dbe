// A store that takes no write, without a mount: a SQLite VFS over the
// system's default one that answers as a full disk or a read-only file does.
//
// `install_fault_vfs` makes it SQLite's default, so every connection opened
// afterwards (pooled ones included) goes through it; it must run before the
// test opens its first connection. With no fault set it only passes each
// call on. `disk_full` fails every file write with SQLITE_FULL ("database or
// disk is full"), as a data folder filled to the last byte does; `read_only`
// refuses the write lock with SQLITE_READONLY ("attempt to write a readonly
// database"), as a file the program may not write does. Reads work in both.
// The fault is process-wide and may be changed from any thread.
#pragma once

namespace vemora::test {

enum class StoreFault { none, disk_full, read_only };

void install_fault_vfs();
void set_store_fault(StoreFault fault);

// The fault for one scope.
class ScopedStoreFault {
 public:
  explicit ScopedStoreFault(StoreFault fault) { set_store_fault(fault); }
  ~ScopedStoreFault() { set_store_fault(StoreFault::none); }
  ScopedStoreFault(const ScopedStoreFault&) = delete;
  ScopedStoreFault& operator=(const ScopedStoreFault&) = delete;
};

}  // namespace vemora::test

/*
 * Puts a thin VFS between SQLite and its default one, so that a test can make writes or write
 * locks fail on demand. Opening a file ties a FaultFile to a real file kept in the same memory
 * block; later calls unwrap the real file and forward to it, and only the write and lock calls
 * look at the fault first. The fault is one process-wide value read anew at each of those calls,
 * so a change also reaches files that are already open. The VFS-level functions forward through
 * g_real, which is null until install_fault_vfs has run.
 */
#include "fakes/fault_vfs.h"

#include <sqlite3.h>

#include <atomic>
#include <mutex>

namespace vemora::test {
namespace {

std::atomic<StoreFault> g_fault{StoreFault::none};
// Set once, before the wrapper is registered, so SQLite cannot call into the wrapper while this is
// still null.
sqlite3_vfs* g_real = nullptr;

// Our file object: the methods table SQLite calls, then the real file.
struct FaultFile {
  // Must stay the first member: SQLite hands back a sqlite3_file*, and real_of casts that same
  // address to FaultFile.
  sqlite3_file base;
  // Points just past this struct, into the block SQLite allocated for the file, so it is never
  // freed on its own.
  sqlite3_file* real;
};

sqlite3_file* real_of(sqlite3_file* file) { return reinterpret_cast<FaultFile*>(file)->real; }

// A real file without a method table was never opened, so there is nothing to close and the answer
// is success.
int fault_close(sqlite3_file* f) {
  sqlite3_file* real = real_of(f);
  return real->pMethods ? real->pMethods->xClose(real) : SQLITE_OK;
}
int fault_read(sqlite3_file* f, void* out, int amount, sqlite3_int64 offset) {
  return real_of(f)->pMethods->xRead(real_of(f), out, amount, offset);
}
// Returns before the real file is touched, so a refused write leaves its bytes as they were. The
// read_only fault is not looked at here, because fault_lock answers for it.
int fault_write(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
  if (g_fault.load() == StoreFault::disk_full) return SQLITE_FULL;
  return real_of(f)->pMethods->xWrite(real_of(f), data, amount, offset);
}
int fault_truncate(sqlite3_file* f, sqlite3_int64 size) { return real_of(f)->pMethods->xTruncate(real_of(f), size); }
int fault_sync(sqlite3_file* f, int flags) { return real_of(f)->pMethods->xSync(real_of(f), flags); }
int fault_file_size(sqlite3_file* f, sqlite3_int64* size) { return real_of(f)->pMethods->xFileSize(real_of(f), size); }
// A plain read takes SHARED (1), which passes under read_only; RESERVED (2), PENDING (3) and
// EXCLUSIVE (4) are refused.
int fault_lock(sqlite3_file* f, int level) {
  if (level >= SQLITE_LOCK_RESERVED && g_fault.load() == StoreFault::read_only) return SQLITE_READONLY;
  return real_of(f)->pMethods->xLock(real_of(f), level);
}
int fault_unlock(sqlite3_file* f, int level) { return real_of(f)->pMethods->xUnlock(real_of(f), level); }
int fault_check_reserved(sqlite3_file* f, int* out) {
  return real_of(f)->pMethods->xCheckReservedLock(real_of(f), out);
}
int fault_file_control(sqlite3_file* f, int op, void* arg) {
  return real_of(f)->pMethods->xFileControl(real_of(f), op, arg);
}
int fault_sector_size(sqlite3_file* f) { return real_of(f)->pMethods->xSectorSize(real_of(f)); }
int fault_device(sqlite3_file* f) { return real_of(f)->pMethods->xDeviceCharacteristics(real_of(f)); }
// WAL mode needs the four shared-memory methods; they are forwarded with no look at the fault.
int fault_shm_map(sqlite3_file* f, int page, int size, int extend, void volatile** out) {
  return real_of(f)->pMethods->xShmMap(real_of(f), page, size, extend, out);
}
int fault_shm_lock(sqlite3_file* f, int offset, int n, int flags) {
  return real_of(f)->pMethods->xShmLock(real_of(f), offset, n, flags);
}
void fault_shm_barrier(sqlite3_file* f) { real_of(f)->pMethods->xShmBarrier(real_of(f)); }
int fault_shm_unmap(sqlite3_file* f, int remove) { return real_of(f)->pMethods->xShmUnmap(real_of(f), remove); }

// Version 2: no memory-mapped reads, so every write goes through xWrite.
const sqlite3_io_methods kMethods = {2,
                                     fault_close,
                                     fault_read,
                                     fault_write,
                                     fault_truncate,
                                     fault_sync,
                                     fault_file_size,
                                     fault_lock,
                                     fault_unlock,
                                     fault_check_reserved,
                                     fault_file_control,
                                     fault_sector_size,
                                     fault_device,
                                     fault_shm_map,
                                     fault_shm_lock,
                                     fault_shm_barrier,
                                     fault_shm_unmap,
                                     nullptr,
                                     nullptr};

int fault_open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
  auto* ours = reinterpret_cast<FaultFile*>(file);
  ours->real = reinterpret_cast<sqlite3_file*>(ours + 1);
  // SQLite calls xClose on a file whose pMethods is set, even after a failed open, so it stays
  // null until the real open has run.
  ours->base.pMethods = nullptr;
  const int rc = g_real->xOpen(g_real, name, ours->real, flags, out_flags);
  // Decided by the real method table and not by rc: a real open that failed but still set its
  // methods must be closed, and that close comes through fault_close.
  if (ours->real->pMethods != nullptr) ours->base.pMethods = &kMethods;
  return rc;
}

// Like its neighbours, passes g_real in place of the wrapper's own pointer, since the real VFS may
// read its own fields through that argument.
int fault_delete(sqlite3_vfs*, const char* name, int sync) { return g_real->xDelete(g_real, name, sync); }
int fault_access(sqlite3_vfs*, const char* name, int flags, int* out) {
  return g_real->xAccess(g_real, name, flags, out);
}
int fault_full_pathname(sqlite3_vfs*, const char* name, int size, char* out) {
  return g_real->xFullPathname(g_real, name, size, out);
}
void* fault_dl_open(sqlite3_vfs*, const char* name) { return g_real->xDlOpen(g_real, name); }
void fault_dl_error(sqlite3_vfs*, int size, char* out) { g_real->xDlError(g_real, size, out); }
void (*fault_dl_sym(sqlite3_vfs*, void* handle, const char* symbol))(void) {
  return g_real->xDlSym(g_real, handle, symbol);
}
void fault_dl_close(sqlite3_vfs*, void* handle) { g_real->xDlClose(g_real, handle); }
int fault_randomness(sqlite3_vfs*, int size, char* out) { return g_real->xRandomness(g_real, size, out); }
int fault_sleep(sqlite3_vfs*, int micros) { return g_real->xSleep(g_real, micros); }
int fault_current_time(sqlite3_vfs*, double* out) { return g_real->xCurrentTime(g_real, out); }
int fault_last_error(sqlite3_vfs*, int size, char* out) {
  return g_real->xGetLastError ? g_real->xGetLastError(g_real, size, out) : 0;
}
int fault_current_time_int64(sqlite3_vfs*, sqlite3_int64* out) { return g_real->xCurrentTimeInt64(g_real, out); }

}  // namespace

void install_fault_vfs() {
  static std::once_flag once;
  std::call_once(once, [] {
    sqlite3_initialize();
    // Must be looked up before the registration below; afterwards the default would be this
    // wrapper, and each call would forward to itself without end.
    g_real = sqlite3_vfs_find(nullptr);
    // Static because SQLite keeps the pointer, not a copy, after registration.
    static sqlite3_vfs vfs{};
    vfs.iVersion = 2;
    // Room for both objects in one block: with 8-byte pointers FaultFile takes 16 bytes, so a real
    // file of 120 would give 136. fault_open relies on this space behind its struct.
    vfs.szOsFile = static_cast<int>(sizeof(FaultFile)) + g_real->szOsFile;
    vfs.mxPathname = g_real->mxPathname;
    vfs.zName = "vemora-fault";
    vfs.xOpen = fault_open;
    vfs.xDelete = fault_delete;
    vfs.xAccess = fault_access;
    vfs.xFullPathname = fault_full_pathname;
    vfs.xDlOpen = fault_dl_open;
    vfs.xDlError = fault_dl_error;
    vfs.xDlSym = fault_dl_sym;
    vfs.xDlClose = fault_dl_close;
    vfs.xRandomness = fault_randomness;
    vfs.xSleep = fault_sleep;
    vfs.xCurrentTime = fault_current_time;
    vfs.xGetLastError = fault_last_error;
    vfs.xCurrentTimeInt64 = fault_current_time_int64;
    // The 1 makes it the default, so connections that name no VFS use it.
    sqlite3_vfs_register(&vfs, 1);
  });
}

void set_store_fault(StoreFault fault) { g_fault.store(fault); }

}  // namespace vemora::test

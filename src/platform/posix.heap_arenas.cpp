#include "platform/heap_arenas.h"

#include <malloc.h>

namespace vemora::platform {
namespace {

// Measured after 20 page visits: 40 MiB of private memory with four, 58
// with one per worker.
constexpr int kHeapArenas = 4;

}  // namespace

void limit_heap_arenas() { mallopt(M_ARENA_MAX, kHeapArenas); }

}  // namespace vemora::platform

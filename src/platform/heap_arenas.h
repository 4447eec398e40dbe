// How many heaps the C allocator keeps for the program's threads.
//
// glibc's malloc gives a thread that allocates while every existing arena
// is busy an arena of its own, up to eight per core, and an arena keeps the
// memory freed into it for its next allocations. The program's hundred or
// so pool workers wake in turn, so with time each took an arena, and after
// the first page visits the program held 58 MiB of private memory where 40
// do; it grew further as more workers woke. The workers allocate little and
// seldom at once, so a few shared arenas serve them. The Windows heap has no
// such arenas.
//
// Call it first in `main`, before any thread starts.
#pragma once

namespace vemora::platform {

void limit_heap_arenas();

}  // namespace vemora::platform

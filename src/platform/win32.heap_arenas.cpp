#include "platform/heap_arenas.h"

namespace vemora::platform {

// The process heap serves every thread from one heap already.
void limit_heap_arenas() {}

}  // namespace vemora::platform

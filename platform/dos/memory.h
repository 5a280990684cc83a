// Free memory as the system reports it.
#pragma once
#include <cstdint>

namespace dos {

// Bytes of memory available to new allocations (MemAvailable of the system,
// or its free RAM when that is not known).
uint64_t free_memory();

}  // namespace dos

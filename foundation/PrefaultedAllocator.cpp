/*
 * Asks the kernel to fault in, for writing, the whole pages that lie inside a block.
 */
#include "foundation/PrefaultedAllocator.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23 // Linux 5.14; older kernels refuse it
#endif

namespace quorvel::detail {

void prefault(void* block, std::size_t bytes) noexcept {
    static const auto pageSize = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    // The start rounds up and the end down, leaving partly covered pages alone: with 4096-byte
    // pages, 100 to 9000 becomes 4096 to 8192.
    const auto start = (reinterpret_cast<std::uintptr_t>(block) + pageSize - 1) / pageSize * pageSize;
    const auto end = (reinterpret_cast<std::uintptr_t>(block) + bytes) / pageSize * pageSize;
    if (end > start) {
        (void)madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
    }
}

} // namespace quorvel::detail

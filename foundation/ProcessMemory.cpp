#include "foundation/ProcessMemory.hpp"

#include <malloc.h>

namespace quorvel {

void keepFreedMemoryInProcess() noexcept {
    // A font's text and parsed tree are blocks of megabytes. By default glibc maps each such block afresh, unmaps it
    // when freed and trims the heap's free top, so every open of a font faults all its pages in again (opens ran at
    // a tenth of the parser's rate). Here blocks below glibc's largest threshold (32 MB) come from the heap, and up
    // to 256 MB of freed heap stays for the next open or diff: a bounded price for an editor that reopens fonts.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
}

} // namespace quorvel

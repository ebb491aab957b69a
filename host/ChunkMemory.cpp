#include "host/ChunkMemory.hpp"

#include <cstdlib>
#include <new>

#include "foundation/HugePageMemory.hpp"

namespace quorvel::host {

ChunkMemory::ChunkMemory(std::size_t bytes) : bytes_(bytes) {
#if defined(__SANITIZE_ADDRESS__)
    // The leak checker looks for heap blocks only in heap memory: the objects hold values' heap blocks.
    const bool mapped = false;
#else
    const bool mapped = bytes >= hugePageBytes;
#endif
    if (mapped) {
        memory_ = static_cast<char*>(mapHugePages(bytes));
        mapped_ = true;
        return;
    }
    memory_ = static_cast<char*>(std::malloc(bytes));
    if (!memory_) {
        throw std::bad_alloc();
    }
}

std::size_t ChunkMemory::bytesFor(std::size_t wanted, bool first) {
    // Each fresh 4 KB page faults in on its own (some 14 us each measured, where the system shadows page tables),
    // a huge page once (some 150 to 300 us): past about 16 small pages, the huge page costs less.
    constexpr std::size_t firstChunkBytes = 64 * 1024;
    const std::size_t bytes = first ? firstChunkBytes : hugePageBytes;
    return wanted > bytes ? roundedToHugePages(wanted) : bytes;
}

ChunkMemory::~ChunkMemory() {
    if (mapped_) {
        unmapHugePages(memory_, bytes_);
    } else {
        std::free(memory_);
    }
}

} // namespace quorvel::host

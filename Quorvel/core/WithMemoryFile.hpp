#pragma once

// Lets a host writer fill a memory stream and hands the bytes written to a reader while the buffer lives.
//
//     auto hash = withMemoryFile([&](std::FILE* file) { return layer.saveToFile(file, 3, 0, &error); },
//                                [](bool ok, std::string_view bytes) { return SHA1Hash::of(bytes); });

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <type_traits>

namespace quorvel::core {

/// Runs write(file) on a new memory stream, then read(written, bytes) with what the stream holds (after a
/// flush when the write succeeded). Nothing when the stream cannot be opened (memory exhausted); the caller
/// answers "unknown" instead of stopping.
template <class Write, class Read>
auto withMemoryFile(Write&& write, Read&& read) -> std::optional<std::invoke_result_t<Read, bool, std::string_view>> {
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* file = ::open_memstream(&buffer, &size);
    if (!file) {
        return std::nullopt;
    }
    struct Close {
        std::FILE* file;
        char*& buffer;
        ~Close() {
            std::fclose(file);
            std::free(buffer);
        }
    } close{file, buffer};
    const bool written = write(file);
    std::fflush(file);
    return read(written, buffer ? std::string_view(buffer, size) : std::string_view());
}

} // namespace quorvel::core

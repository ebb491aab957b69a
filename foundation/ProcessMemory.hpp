#pragma once

// How the process's allocator treats large freed blocks. Called once, first thing in main(), by the programs that
// open fonts (the host application and the benchmarks, so that they measure what the application does):
//
//     int main(int argc, char** argv) { quorvel::keepFreedMemoryInProcess(); ... }

namespace quorvel {

/// Keeps large freed blocks in the process for the next allocation instead of handing them back to the system.
/// Call once at start-up; never fails (an allocator that refuses a setting keeps its default).
void keepFreedMemoryInProcess() noexcept;

} // namespace quorvel

// quorvel-bench-spawn: runs a program as its own child and writes what the child cost to descriptor 3:
// "<peak resident KiB> <user seconds> <system seconds>". A child started straight from the benchmark process
// inherits that process's peak resident size (Linux carries it across fork and exec), so a git of 15 MB read as the
// benchmark's 30; started from this small process, its peak is its own.
//
//     quorvel-bench-spawn git status --porcelain 3>report

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: quorvel-bench-spawn <program> [argument…] 3>report\n", stderr);
        return 2;
    }
    const pid_t child = fork();
    if (child == 0) {
        close(3);
        execvp(argv[1], argv + 1);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child) {
        return 127;
    }
    const auto seconds = [](timeval value) { return static_cast<double>(value.tv_sec) + value.tv_usec * 1e-6; };
    if (FILE* report = fdopen(3, "w")) {
        std::fprintf(report, "%ld %.6f %.6f\n", usage.ru_maxrss, seconds(usage.ru_utime), seconds(usage.ru_stime));
        std::fclose(report);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

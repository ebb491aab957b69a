#include "bench/GitWorkspace.hpp"

#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace quorvel::bench {

namespace fs = std::filesystem;

std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

GitWorkspace::GitWorkspace() {
    fs::create_directories(root() / "home");
    fs::create_directories(tree());
    std::ofstream(root() / "home" / ".gitconfig") << "[user]\n\tname = Bench\n\temail = bench@example.org\n";
}

std::string GitWorkspace::git(const std::string& arguments, const fs::path& folder) const {
    // A pipe of its own rather than runCommand: the git side is timed, and needs no input file per run.
    // Exported for the whole shell: an argument may chain further git commands with &&.
    const std::string home = shellQuoted((root() / "home").string());
    const std::string command =
        "export HOME=" + home + " XDG_CONFIG_HOME=" + home +
        "/.config GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=" + shellQuoted((root() / "home" / ".gitconfig").string()) +
        " && unset GIT_DIR GIT_WORK_TREE GIT_INDEX_FILE GIT_CONFIG_PARAMETERS GIT_CONFIG_COUNT && cd " +
        shellQuoted((folder.empty() ? tree() : folder).string()) + " && git " + arguments;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        throw std::runtime_error("git " + arguments + " could not start");
    }
    std::string output;
    char buffer[65536];
    while (const auto read = std::fread(buffer, 1, sizeof buffer, pipe)) {
        output.append(buffer, read);
    }
    if (pclose(pipe) != 0) {
        throw std::runtime_error("git " + arguments + " failed");
    }
    return output;
}

} // namespace quorvel::bench

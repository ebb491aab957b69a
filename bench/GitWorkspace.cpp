/*
 * Runs git on a temporary tree, cut off from the user's own configuration. One list of settings
 * feeds both ways of running it: a shell command line whose output is collected, and a list of
 * variables for a caller that starts the process itself. Both also drop the same inherited
 * variables, so the two kinds of run see the same configuration.
 */
#include "bench/GitWorkspace.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace quorvel::bench {

namespace fs = std::filesystem;

namespace {

/// Variables that would point git at another repository, index or configuration.
constexpr std::array<std::string_view, 5> unsetVariables{"GIT_DIR", "GIT_WORK_TREE", "GIT_INDEX_FILE",
                                                         "GIT_CONFIG_PARAMETERS", "GIT_CONFIG_COUNT"};

} // namespace

// A quote cannot be escaped inside single quotes, so each one closes the text, adds an escaped
// quote and opens it again: it's becomes 'it'\''s'.
std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

std::vector<std::pair<std::string, std::string>> GitWorkspace::settings() const {
    const auto home = (root() / "home").string();
    return {{"HOME", home},
            {"XDG_CONFIG_HOME", home + "/.config"},
            {"GIT_CONFIG_NOSYSTEM", "1"},
            {"GIT_CONFIG_GLOBAL", (root() / "home" / ".gitconfig").string()}};
}

// Inherited entries with a name from either list are left out before the settings are appended, so
// no setting appears twice with different values.
std::vector<std::string> GitWorkspace::environment() const {
    const auto settings = this->settings();
    std::vector<std::string> variables;
    for (char** variable = environ; *variable; ++variable) {
        const std::string_view text(*variable);
        const auto name = text.substr(0, text.find('='));
        const auto named = [name](std::string_view other) { return other == name; };
        if (std::none_of(unsetVariables.begin(), unsetVariables.end(), named) &&
            std::none_of(settings.begin(), settings.end(), [&](const auto& set) { return named(set.first); })) {
            variables.emplace_back(text);
        }
    }
    for (const auto& [name, value] : settings) {
        variables.push_back(name + "=" + value);
    }
    return variables;
}

// The folder must exist before the file, since a stream creates no folders. The identity lets
// commits work without the user's configuration.
GitWorkspace::GitWorkspace() {
    fs::create_directories(root() / "home");
    fs::create_directories(tree());
    std::ofstream(root() / "home" / ".gitconfig") << "[user]\n\tname = Bench\n\temail = bench@example.org\n";
}

std::string GitWorkspace::git(const std::string& arguments, const fs::path& folder) const {
    // A pipe of its own rather than runCommand: the git side is timed, and needs no input file per run.
    // Exported for the whole shell: an argument may chain further git commands with &&.
    std::string command = "export";
    for (const auto& [name, value] : settings()) {
        command += " " + name + "=" + shellQuoted(value);
    }
    command += " && unset";
    for (const auto name : unsetVariables) {
        command += " " + std::string(name);
    }
    // The arguments stay unquoted so that redirections and chained commands reach the shell; just
    // the folder is quoted.
    command += " && cd " + shellQuoted((folder.empty() ? tree() : folder).string()) + " && git " + arguments;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        throw std::runtime_error("git " + arguments + " could not start");
    }
    std::string output;
    char buffer[65536];
    // Reads to the end before closing, as git could otherwise fail writing to a closed pipe.
    while (const auto read = std::fread(buffer, 1, sizeof buffer, pipe)) {
        output.append(buffer, read);
    }
    // Nonzero covers a failed command, including a failed cd, and an error of pclose itself.
    if (pclose(pipe) != 0) {
        throw std::runtime_error("git " + arguments + " failed");
    }
    return output;
}

} // namespace quorvel::bench

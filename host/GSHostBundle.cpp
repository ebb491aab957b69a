/*
 * Finds resource files by name in one folder, which an environment variable can replace, and
 * returns string keys as their own texts.
 */
#include "host/GSHostBundle.hpp"

#include <cstdlib>

namespace quorvel::host {

namespace {

std::filesystem::path resourcesDirectory() {
    // A packaged host sets the folder beside its executable; the build tree uses the sources.
    if (const char* env = std::getenv("QUORVEL_HOST_RESOURCES"); env && *env) {
        return env;
    }
    return QUORVEL_HOST_RESOURCES_DIR;
}

} // namespace

std::optional<std::filesystem::path> GSHostBundle::urlForResource(std::string_view name, std::string_view extension) {
    // A slash could lead into another folder, so a name or extension holding one finds nothing.
    if (name.empty() || name.find('/') != std::string_view::npos || extension.find('/') != std::string_view::npos) {
        return std::nullopt;
    }
    auto path = resourcesDirectory() / (std::string(name) + "." + std::string(extension));
    std::error_code ec;
    // With the error code passed, a failed file check counts as "not found" instead of throwing.
    if (!std::filesystem::is_regular_file(path, ec)) {
        return std::nullopt;
    }
    return path;
}

std::string GSHostBundle::localizedString(std::string_view key, std::string_view) {
    return std::string(key);
}

} // namespace quorvel::host

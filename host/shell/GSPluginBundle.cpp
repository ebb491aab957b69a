/*
 * Loads a bundle's property list into a string map, then answers lookups from that map and from
 * the Resources folder. The static read rejects a bundle without a usable executable name, so
 * later calls can rely on that entry. Resource, string and image lookups go through
 * urlForResource, which checks the name before touching the disk. String tables are parsed on
 * first request and kept in tables_, which const methods fill without a lock, so calls on one
 * bundle must not overlap across threads.
 */
#include "host/shell/GSPluginBundle.hpp"

#include <fstream>
#include <iterator>

#include <QString>

#include "plist/PropertyList.hpp"

namespace quorvel::host {
namespace {

std::optional<std::string> readText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The string entries of a property-list dictionary; other values are left out.
std::map<std::string, std::string, std::less<>> stringEntries(const PropertyList& dictionary) {
    std::map<std::string, std::string, std::less<>> entries;
    for (const auto& entry : dictionary.entries()) {
        if (auto text = entry.value.stringValue()) {
            entries.emplace(std::string(entry.key.text()), text->str());
        }
    }
    return entries;
}

// A resource name is one file name inside Resources: no separators, no "." or "..".
bool isPlainName(std::string_view name) {
    // A NUL would end the path early at the system call, so the file opened would differ from the
    // name checked.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

} // namespace

std::shared_ptr<GSPluginBundle> GSPluginBundle::read(const std::filesystem::path& bundlePath) {
    const auto infoPath = bundlePath / "Contents" / "Info.plist";
    const auto text = readText(infoPath);
    if (!text) {
        throw Error(infoPath.string() + ": missing");
    }
    auto bundle = std::make_shared<GSPluginBundle>();
    bundle->bundlePath_ = bundlePath;
    try {
        const auto info = PropertyList::decode(*text);
        if (info.kind() != PropertyList::Kind::dictionary) {
            // Not a DecodingError, so it passes the handler below with its message unchanged.
            throw Error(infoPath.string() + ": not a dictionary");
        }
        bundle->info_ = stringEntries(info);
    } catch (const PropertyList::DecodingError& error) {
        throw Error(infoPath.string() + ": " + error.what());
    }
    const auto executable = bundle->infoValue("CFBundleExecutable");
    // executablePath joins this value unchecked, and joining an absolute path would replace the
    // bundle's folder altogether.
    if (!executable || !isPlainName(*executable)) {
        throw Error(infoPath.string() + ": no valid CFBundleExecutable");
    }
    return bundle;
}

std::filesystem::path GSPluginBundle::executablePath() const {
    return bundlePath_ / "Contents" / "Linux" / infoValue("CFBundleExecutable").value_or("");
}

std::optional<std::string> GSPluginBundle::infoValue(std::string_view key) const {
    if (auto it = info_.find(key); it != info_.end()) {
        return it->second;
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> GSPluginBundle::urlForResource(std::string_view name,
                                                                    std::string_view extension) const {
    std::string file(name);
    if (!extension.empty()) {
        file += '.';
        file += extension;
    }
    // Checked after joining, so a separator in either part is refused: "Icon" and "png" pass as
    // "Icon.png", "../Icon" does not.
    if (!isPlainName(file)) {
        return std::nullopt;
    }
    auto path = resourcesPath() / file;
    std::error_code ec;
    // The error_code overload answers false instead of throwing; a folder of that name also counts
    // as absent.
    if (!std::filesystem::is_regular_file(path, ec)) {
        return std::nullopt;
    }
    return path;
}

const GSPluginBundle::Table* GSPluginBundle::stringTable(std::string_view table) const {
    auto it = tables_.find(table);
    if (it == tables_.end()) {
        // Stays empty when the file is absent or unreadable, and that result is cached too: a file
        // added later is not noticed.
        std::optional<Table> entries;
        if (auto path = urlForResource(table, "strings")) {
            if (auto text = readText(*path)) {
                // A strings file is the body of a dictionary: `"key" = "value";` lines.
                try {
                    // The braces make it a whole dictionary: "a" = "b"; is decoded as {"a" =
                    // "b";}.
                    entries = stringEntries(PropertyList::decode("{" + *text + "}"));
                } catch (const PropertyList::DecodingError&) {
                    entries = Table{};
                }
            }
        }
        it = tables_.emplace(std::string(table), std::move(entries)).first;
    }
    // Map nodes do not move, so the pointer stays valid while other tables are added.
    return it->second ? &*it->second : nullptr;
}

std::string GSPluginBundle::localizedString(std::string_view key, std::string_view table,
                                            std::string_view defaultValue) const {
    if (const Table* entries = stringTable(table)) {
        if (auto it = entries->find(key); it != entries->end()) {
            // An entry with empty text is returned as it is, not replaced by the default.
            return it->second;
        }
    }
    return std::string(defaultValue);
}

QIcon GSPluginBundle::image(std::string_view name) const {
    // The order decides: with both files present, the png wins.
    for (const char* extension : {"png", "svg"}) {
        if (auto path = urlForResource(name, extension)) {
            return QIcon(QString::fromStdString(path->string()));
        }
    }
    return {};
}

} // namespace quorvel::host

#pragma once

// A plug-in's bundle folder, read once when the host loads it: info values, resources, string tables, images.
//
//     auto bundle = GSPluginBundle::read("/…/Quorvel.glyphsPlugin");   // throws GSPluginBundle::Error
//     bundle->infoValue("CFBundleShortVersionString");                  // "1.4"
//     bundle->localizedString("about.title", "About", "About Quorvel"); // table About.strings, else the default
//     bundle->image("Icon");                                            // Resources/Icon.png (or .svg)

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <QIcon>

namespace quorvel::host {

class GSPluginBundle {
public:
    /// A bundle that cannot be read; the message names the file and the reason.
    class Error : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    /// Reads the bundle's Info.plist; throws Error when it is missing, malformed or names no executable.
    static std::shared_ptr<GSPluginBundle> read(const std::filesystem::path& bundlePath);

    const std::filesystem::path& bundlePath() const { return bundlePath_; }
    std::filesystem::path resourcesPath() const { return bundlePath_ / "Contents" / "Resources"; }
    /// The library the bundle's CFBundleExecutable names, inside Contents/Linux.
    std::filesystem::path executablePath() const;

    /// A text value of Info.plist ("CFBundleVersion", "CFBundleShortVersionString", "CFBundleIdentifier", …).
    [[nodiscard]] std::optional<std::string> infoValue(std::string_view key) const;
    std::string bundleIdentifier() const { return infoValue("CFBundleIdentifier").value_or(""); }

    /// The path of Resources/<name>.<extension>; none when absent or when the name leaves the folder.
    [[nodiscard]] std::optional<std::filesystem::path> urlForResource(std::string_view name,
                                                                      std::string_view extension) const;
    /// The text of `key` in Resources/<table>.strings; `defaultValue` when the table or key is missing.
    std::string localizedString(std::string_view key, std::string_view table, std::string_view defaultValue) const;
    /// The image Resources/<name>.png or .svg; a null icon when absent.
    QIcon image(std::string_view name) const;

private:
    using Table = std::map<std::string, std::string, std::less<>>;
    const Table* stringTable(std::string_view table) const;

    std::filesystem::path bundlePath_;
    Table info_;
    mutable std::map<std::string, std::optional<Table>, std::less<>> tables_;
};

} // namespace quorvel::host

#pragma once

// The host's parameter tables of fonts, masters and instances (display name, file key and editor cell of each
// parameter), read from the host bundle's resources on first use and kept for the process.
//
//     if (auto table = GlyphsInfo::parameterInfos(GlyphsInfo::ParameterDomain::font)) {
//         if (auto found = table->find("familyName"); found != table->end()) { show(found->second.name); }
//     }

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Mutex.hpp"
#include "plist/PropertyList.hpp"

namespace quorvel::core::GlyphsInfo {

enum class ParameterDomain { font, master, instance };

/// "font", "master", "instance".
std::string_view rawValue(ParameterDomain domain);
/// Nothing for any other text.
std::optional<ParameterDomain> parameterDomain(std::string_view rawValue);
/// The host resource (extension "plist") that holds the domain's table.
std::string_view resourceName(ParameterDomain domain);

struct ParameterInfo {
    std::string name; // also the key of the host's "FontInfoParameters" string table
    std::string valueKey;
    std::string cellType; // kept, not used
    friend bool operator==(const ParameterInfo&, const ParameterInfo&) = default;
};

struct Container {
    std::string valueKey;
    std::optional<std::vector<ParameterInfo>> parameters;
};

/// valueKey → parameter; of repeated keys the first stays.
using ParameterTable = std::map<std::string, ParameterInfo, std::less<>>;

/// The resource's top-level array; throws DecodingError for another shape, a container without "valueKey" or
/// a parameter without any of "name", "valueKey" and "cellType".
std::vector<Container> decodeContainers(const PropertyList& list);

/// Loads and keeps one table per domain. Only successful loads are kept; a failure is logged and tried again by
/// the next request. Safe from any thread; files are read outside the lock.
class ParameterInfoCache {
public:
    using Locate = std::function<std::optional<std::filesystem::path>(std::string_view name, std::string_view ext)>;
    explicit ParameterInfoCache(Locate locate) : locate_(std::move(locate)) {}

    [[nodiscard]] std::shared_ptr<const ParameterTable> parameterInfos(ParameterDomain domain);

private:
    Locate locate_;
    Mutex<std::map<ParameterDomain, std::shared_ptr<const ParameterTable>>> tables_{{}};
};

/// The domain's table from the host bundle, through the process-wide cache; null when it cannot be had.
[[nodiscard]] std::shared_ptr<const ParameterTable> parameterInfos(ParameterDomain domain);

} // namespace quorvel::core::GlyphsInfo

/*
 * Turns a host resource, located by domain, into a lookup table of parameters keyed by valueKey. A
 * request first looks in the cache; on a miss it locates the file, reads its bytes, decodes them
 * into containers and indexes the parameters of the container called "properties". Decoding is
 * strict and throws with the path to the bad element, while the cache turns such errors into a log
 * line and a null result. The free function at the end puts one process-wide cache in front of the
 * host bundle.
 */
#include "Quorvel/core/GlyphsInfo.hpp"

#include <algorithm>

#include "Quorvel/core/Logging.hpp"
#include "Quorvel/model/QtText.hpp"
#include "foundation/DecodingError.hpp"
#include "foundation/RegularFile.hpp"
#include "host/GSHostBundle.hpp"

namespace quorvel::core::GlyphsInfo {

namespace {

using Path = DecodingError::CodingPath;

// The path is taken by value, so the key appended here stays out of the caller's copy and several
// calls in a row can pass the same path. The key is added before the first check, so a missing key
// and a value of the wrong type both report the full path, such as "Index 2", "parameters", "Index
// 0", "name".
std::string requiredText(const PropertyList& dictionary, std::string_view key, Path path) {
    const PropertyList* value = dictionary.find(key);
    path.emplace_back(key);
    if (!value) {
        throw DecodingError(DecodingError::Kind::keyNotFound, path, "No value for key \"" + std::string(key) + "\"");
    }
    auto text = value->asString();
    if (!text) {
        throw DecodingError(DecodingError::Kind::typeMismatch, path, "Expected text");
    }
    return text->str();
}

// Returns the same object it was given, so the reference lives only as long as the list being
// decoded.
const PropertyList& requiredDictionary(const PropertyList& value, const Path& path) {
    if (!value.isDictionary()) {
        throw DecodingError(DecodingError::Kind::typeMismatch, path, "Expected a dictionary");
    }
    return value;
}

const PropertyList& requiredArray(const PropertyList& value, const Path& path) {
    if (value.kind() != PropertyList::Kind::array) {
        throw DecodingError(DecodingError::Kind::typeMismatch, path, "Expected an array");
    }
    return value;
}

} // namespace

std::string_view rawValue(ParameterDomain domain) {
    switch (domain) {
    case ParameterDomain::font:
        return "font";
    case ParameterDomain::master:
        return "master";
    case ParameterDomain::instance:
        return "instance";
    }
    // Reached only by a value outside the enumerators, which is then treated as the font domain.
    return "font";
}

// Compares against rawValue instead of repeating the texts, so the two directions cannot drift
// apart. The match is exact: "Font" gives nothing. A new enumerator must also be added to this
// list, or its text will not be recognised.
std::optional<ParameterDomain> parameterDomain(std::string_view raw) {
    for (const auto domain : {ParameterDomain::font, ParameterDomain::master, ParameterDomain::instance}) {
        if (rawValue(domain) == raw) {
            return domain;
        }
    }
    return std::nullopt;
}

std::string_view resourceName(ParameterDomain domain) {
    switch (domain) {
    case ParameterDomain::font:
        return "GSFontInfoFontDefaultParameters";
    case ParameterDomain::master:
        return "GSFontInfoMasterDefaultParameters";
    case ParameterDomain::instance:
        return "GSFontInfoInstanceDefaultParameters";
    }
    return "GSFontInfoFontDefaultParameters";
}

// One malformed element fails the whole list, since nothing here catches the exception. Keys other
// than those asked for are ignored.
std::vector<Container> decodeContainers(const PropertyList& list) {
    std::vector<Container> containers;
    const auto& array = requiredArray(list, {});
    for (std::size_t index = 0; index < array.elements().size(); ++index) {
        const Path path{"Index " + std::to_string(index)};
        const auto& element = requiredDictionary(array.elements()[index], path);
        Container container{requiredText(element, "valueKey", path), std::nullopt};
        if (const PropertyList* parameters = element.find("parameters")) {
            auto parametersPath = path;
            parametersPath.emplace_back("parameters");
            const auto& items = requiredArray(*parameters, parametersPath);
            // Makes the list present before any item is read, so an empty "parameters" array stays
            // distinct from a missing key. The cache accepts the former as an empty table and
            // refuses the latter.
            container.parameters.emplace();
            for (std::size_t item = 0; item < items.elements().size(); ++item) {
                auto itemPath = parametersPath;
                itemPath.push_back("Index " + std::to_string(item));
                const auto& parameter = requiredDictionary(items.elements()[item], itemPath);
                container.parameters->push_back({requiredText(parameter, "name", itemPath),
                                                 requiredText(parameter, "valueKey", itemPath),
                                                 requiredText(parameter, "cellType", itemPath)});
            }
        }
        containers.push_back(std::move(container));
    }
    return containers;
}

// The lock is held for the lookup and again for the store, not in between. Two threads that miss
// together may therefore both load the file; the later store replaces the earlier one, and each
// caller keeps a valid table through its own shared pointer.
std::shared_ptr<const ParameterTable> ParameterInfoCache::parameterInfos(ParameterDomain domain) {
    if (auto cached = tables_.withLock([&](const auto& tables) -> std::shared_ptr<const ParameterTable> {
            auto found = tables.find(domain);
            return found == tables.end() ? nullptr : found->second;
        })) {
        return cached;
    }
    const auto url = locate_(resourceName(domain), "plist");
    if (!url) {
        qCCritical(log::glyphsInfo).noquote()
            << "cannot locate parameter info for domain" << toQString(rawValue(domain));
        return nullptr;
    }
    const QString shownURL = toQString(url->string());
    RegularFile::Failure failure{};
    const auto bytes = RegularFile::read(*url, &failure);
    if (!bytes) {
        qCCritical(log::glyphsInfo).noquote()
            << "cannot read parameter info at" << shownURL << ":" << toQString(RegularFile::description(failure));
        return nullptr;
    }
    std::vector<Container> containers;
    // Covers both parsing the bytes and checking their shape, so a std::exception from either ends
    // as a null result with nothing stored.
    try {
        containers = decodeContainers(PropertyList::decode(*bytes));
    } catch (const std::exception& failure) {
        qCCritical(log::glyphsInfo).noquote()
            << "cannot decode parameter info at" << shownURL << ":" << toQString(failure.what());
        return nullptr;
    }
    const auto properties = std::find_if(containers.begin(), containers.end(),
                                         [](const Container& container) { return container.valueKey == "properties"; });
    if (properties == containers.end()) {
        qCCritical(log::glyphsInfo).noquote() << "no properties container in" << shownURL;
        return nullptr;
    }
    if (!properties->parameters) {
        qCCritical(log::glyphsInfo).noquote() << "no parameters in properties container in" << shownURL;
        return nullptr;
    }
    auto table = std::make_shared<ParameterTable>();
    for (auto& parameter : *properties->parameters) {
        // try_emplace leaves an existing entry alone, which is what makes the first of several
        // equal valueKeys win.
        table->try_emplace(parameter.valueKey, parameter);
    }
    // From here on the table is reachable only through pointers to const, so readers on several
    // threads can share it without a lock.
    std::shared_ptr<const ParameterTable> stored = std::move(table);
    tables_.withLock([&](auto& tables) { tables.insert_or_assign(domain, stored); });
    return stored;
}

std::shared_ptr<const ParameterTable> parameterInfos(ParameterDomain domain) {
    // The static is built once, on the first call, even when threads race for it; all domains
    // share this one cache.
    static ParameterInfoCache cache([](std::string_view name, std::string_view extension) {
        return host::GSHostBundle::urlForResource(name, extension);
    });
    return cache.parameterInfos(domain);
}

} // namespace quorvel::core::GlyphsInfo

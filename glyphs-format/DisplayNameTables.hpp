#pragma once

// Private helpers of the display-name tables: reading the target side of a difference, the user info's names
// with their English fallback, and a builder for table levels of key names.

#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

#include "glyphs-format/DisplayNameTransformers.hpp"

namespace quorvel::display_names {

using Router = DisplayNameTransformers::Table::Router;
using DisplayName = DisplayNameTransformers::DisplayName;
using FontStyle = DisplayNameTransformers::FontStyle;
using Difference = DisplayNameTransformers::Difference;
using Reader = std::shared_ptr<const PropertyListProtocol>;
using DictionaryReader = std::shared_ptr<const PropertyListDictionaryProtocol>;

/// The difference read at its target side as a dictionary; nullptr when it is none.
DictionaryReader dictionaryOf(const Difference& difference);
DictionaryReader dictionaryAt(const PropertyListDictionaryProtocol& dictionary, std::string_view key);
std::optional<ByteString> stringAt(const PropertyListDictionaryProtocol& dictionary, std::string_view key);
std::optional<std::vector<Reader>> elementsAt(const PropertyListDictionaryProtocol& dictionary, std::string_view key);
/// The target side's summary of a transition, the one summary of a one-sided delta; nullptr without one.
const FontInfoSummary* summaryOf(const DiffUserInfo& userInfo);
const DisplayKeyNames& keyNamesOf(const DiffUserInfo& userInfo);
const DisplayMetricNames& metricNamesOf(const DiffUserInfo& userInfo);

/// The key-name transformer of a file key's field.
DisplayNameTransformer keyNameOf(std::string_view fileKey);
Router keyNameRouter(std::string_view fileKey);
/// A wildcard level leading to `router`.
DisplayNameTransformers::Table anyElement(Router router);

/// One level of literal components.
class Level {
public:
    /// Each file key, ending there, with the display name of its field.
    Level& keys(std::initializer_list<std::string_view> fileKeys);
    Level& add(PropertyList::Diff::PathComponent component, Router router);
    DisplayNameTransformers::Table table() const;

private:
    std::vector<DisplayNameTransformers::Table::Pair> pairs_;
};

} // namespace quorvel::display_names

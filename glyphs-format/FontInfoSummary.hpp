#pragma once

// What the diff display needs to know about one version of a font to name the positions of a difference: the
// file-format version, the axes and metrics in file order, and the masters by identifier.

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "plist/PropertyList.hpp"

namespace quorvel {

class FontInfoSummary {
public:
    struct Axis {
        std::string tag;
    };

    struct Metric {
        std::optional<std::string> name;
        std::optional<std::string> type;
    };

    struct Master {
        std::string name;
        std::optional<std::vector<double>> axisValues;
    };

    /// Masters in file order, found by identifier. A repeated identifier keeps its first position and its last
    /// master.
    class Masters {
    public:
        using Entry = std::pair<std::string, Master>;

        Masters() = default;
        Masters(std::initializer_list<Entry> entries);

        /// Appends a new identifier, or replaces the master of a known one in place.
        void insertOrAssign(std::string id, Master master);

        /// The master of an identifier; nullptr when there is none.
        const Master* find(std::string_view id) const;

        const std::vector<Entry>& entries() const { return entries_; }
        std::size_t size() const { return entries_.size(); }
        bool empty() const { return entries_.empty(); }
        auto begin() const { return entries_.begin(); }
        auto end() const { return entries_.end(); }

    private:
        std::vector<Entry> entries_;
        std::unordered_map<std::string, std::size_t> positions_;
    };

    /// Why no summary could be built from a property list.
    class Error : public std::exception {
    public:
        enum class Kind {
            nonStringAxisValue, ///< `value()` holds the entry of "axesValues" that is not a string
            nonDoubleAxisValue, ///< `text()` holds the entry of "axesValues" that is not a number
            nonDictionaryTopLevel,
            missingFormatVersion,
            unexpectedAxisFormat,
            missingAxisTag,
            unexpectedMasterFormat,
            missingMasterId,
            missingMasterName,
        };

        explicit Error(Kind kind) : kind_(kind) {}
        static Error nonStringAxisValue(PropertyList value);
        static Error nonDoubleAxisValue(std::string text);

        Kind kind() const { return kind_; }
        const std::optional<PropertyList>& value() const { return value_; }
        const std::string& text() const { return text_; }
        const char* what() const noexcept override;

    private:
        Kind kind_;
        std::optional<PropertyList> value_;
        std::string text_;
    };

    FontInfoSummary(std::uint8_t formatVersion, std::optional<std::vector<Axis>> axes,
                    std::optional<std::vector<Metric>> metrics, std::optional<Masters> masters);

    /// Reads a font's top-level dictionary (a whole .glyphs file, or the font info of a package). A missing
    /// ".formatVersion" is format 2, whose masters without a "name" are named by their weight, width and custom
    /// names ("Regular" without any). Throws `Error` when the list is not a dictionary or one of the keys it reads
    /// is malformed.
    explicit FontInfoSummary(const PropertyList& propertyList);

    std::uint8_t formatVersion() const { return formatVersion_; }
    const std::optional<std::vector<Axis>>& axes() const { return axes_; }
    const std::optional<std::vector<Metric>>& metrics() const { return metrics_; }
    const std::optional<Masters>& masters() const { return masters_; }

    /// The coded form: "formatVersion", and "axes", "metrics", "masters" when present; the masters as a flat list
    /// of identifier, master, identifier, master … in file order.
    nlohmann::json encoded() const;
    /// Throws DecodingError when `json` is not of the coded form (a format version that is no whole number
    /// from 0 to 255 included).
    static FontInfoSummary decoded(const nlohmann::json& json);

private:
    static FontInfoSummary decodedUnchecked(const nlohmann::json& json);

    std::uint8_t formatVersion_;
    std::optional<std::vector<Axis>> axes_;
    std::optional<std::vector<Metric>> metrics_;
    std::optional<Masters> masters_;
};

} // namespace quorvel

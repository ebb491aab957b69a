#pragma once

// Writers that take one kind of structural change back in an open font: each handler finds the changed object
// in the font by the item's diff path (the open font is the diff's target side), reads the base value from the
// item's staged text and writes it with the font model's own setters, so the host's undo records it.
//
//     DiscardWriter::Info info{DiffBaseLocation::glyph(Delta<std::string>::identity("a")),
//     Delta<std::uint8_t>::identity(3), font}; if (auto handler = DiscardWriters::glyph().match(item->path())) {
//         bool written = handler->discard(item, info);   // false: the failure was logged
//     }
//
// Main thread only (the font model lives there). The tables are built once and only read afterwards.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>

#include <QColor>

#include "Quorvel/model/OutlineDiff.hpp"
#include "diff-tree/DiffItem.hpp"
#include "foundation/Delta.hpp"
#include "foundation/PathMapping.hpp"
#include "plist/PropertyListDiff.hpp"

namespace quorvel::host {
class GSFont;
class GSGlyph;
class GSLayer;
class GSPath;
class GSShape;
class GSAnchor;
class GSNode;
} // namespace quorvel::host

namespace quorvel {

/// A label colour as a discard writes it: a colour-label number, or a colour given as an array value.
struct GSLabelColor {
    std::variant<std::uint8_t, QColor> value;
    static GSLabelColor index(std::uint8_t number) { return {number}; }
    static GSLabelColor color(QColor color) { return {color}; }
};

struct DiscardWriter {
    using Path = PropertyList::Diff::Path;

    /// What every performer receives.
    struct Info {
        DiffBaseLocation baseLocation;
        Delta<std::uint8_t> formatVersion;
        std::shared_ptr<host::GSFont> font;

        /// The version a performer parses values with: the base side's, else the current side's.
        int parsingVersion() const;

        /// The glyph a path starts at and the rest of the path; nothing when the open font has none there.
        std::optional<std::pair<std::shared_ptr<host::GSGlyph>, Path>> glyph(const Path& path) const;
        /// The layer (or a layer's background) and the rest; nothing when the open font has none there.
        std::optional<std::pair<std::shared_ptr<host::GSLayer>, Path>> layer(const Path& path) const;
        /// The shape at "shapes"/i below the layer, when it is a T, and the rest after those two components.
        template <class T> std::optional<std::pair<std::shared_ptr<T>, Path>> shape(const Path& path) const {
            auto found = shapeAt(path);
            if (!found) {
                return std::nullopt;
            }
            auto typed = std::dynamic_pointer_cast<T>(found->first);
            if (!typed) {
                return std::nullopt;
            }
            return std::pair{std::move(typed), std::move(found->second)};
        }

    private:
        std::optional<std::pair<std::shared_ptr<host::GSShape>, Path>> shapeAt(const Path& path) const;
    };

    /// The performers' failures; they reach only the log.
    class Error : public std::runtime_error {
    public:
        enum class Kind {
            unexpected,
            unsupported,
            invalidSubjectType,
            invalidSubjectValue,
            invalidContainer,
            missingTargetValue
        };
        Error(Kind kind, std::string detail);
        static Error unexpected(std::string message) { return {Kind::unexpected, std::move(message)}; }
        static Error unsupported(std::string message) { return {Kind::unsupported, std::move(message)}; }
        /// With the item's dynamic type.
        static Error invalidSubjectType(const DiffItem& item);
        static Error invalidSubjectValue(std::string message) {
            return {Kind::invalidSubjectValue, std::move(message)};
        }
        static Error invalidContainer() { return {Kind::invalidContainer, {}}; }
        static Error missingTargetValue() { return {Kind::missingTargetValue, {}}; }
        Kind kind() const noexcept { return kind_; }
        /// The message or type name the case carries (empty for the cases without one).
        const std::string& detail() const noexcept { return detail_; }

    private:
        Kind kind_;
        std::string detail_;
    };

    using Performer = std::function<void(const std::shared_ptr<DiffItem>& item, const Info& info)>;

    std::string label;
    bool isUndoable = true;
    Performer discardPerformer;

    /// Runs the performer: true when it returned; false when it threw, after logging the failure. What it wrote
    /// before it threw stays written.
    bool discard(const std::shared_ptr<DiffItem>& item, const Info& info) const;
    /// "DiscardWriter(\"label\")".
    std::string debugDescription() const;

    // Performers
    /// Writes a layer metric; none for a value the base does not have.
    using LayerMetricSetter = void (*)(host::GSLayer& layer, std::optional<double> value);
    static void discardLayerMetric(const std::shared_ptr<DiffItem>& item, const Info& info, LayerMetricSetter setter);
    static void discardShapeAlignment(const std::shared_ptr<DiffItem>& item, const Info& info);
    enum class ColorLookup { layer, glyph };
    static void discardLabelColor(const std::shared_ptr<DiffItem>& item, const Info& info, ColorLookup lookup);
    static void discardAnchor(const std::shared_ptr<DiffItem>& item, const Info& info);
    static void discardNode(const std::shared_ptr<DiffItem>& item, const Info& info);
    /// Puts a glyph's change stamp back, so that the next save keeps it.
    static void discardLastChange(const std::shared_ptr<DiffItem>& item, const Info& info);

    // Readers of base values (the staged text of the item); they throw Error.
    static GSLabelColor labelColor(const std::shared_ptr<DiffItem>& item);
    static double doubleValue(const std::shared_ptr<DiffItem>& item);
    static std::int8_t int8Value(const std::shared_ptr<DiffItem>& item);

    // Objects of the open font that an item names, and their writers; they throw Error.
    static std::pair<std::shared_ptr<host::GSLayer>, Delta<ByteString>>
    anchorName(const std::shared_ptr<DiffItem>& item, const Info& info);
    static void copyAnchor(std::string_view name, host::GSLayer& layer, const host::GSAnchor& source);
    static std::pair<std::shared_ptr<host::GSPath>, PropertyList::Diff::PathComponent::Index>
    nodeIndex(const std::shared_ptr<DiffItem>& item, const Info& info);
    static void copyNode(std::size_t index, host::GSPath& path, const host::GSNode& source);
};

/// A diff path as text for the log ("[glyphs, 3, layers]").
std::string pathText(const DiscardWriter::Path& path);

using DiscardWriterTable = PathMapping<PropertyList::Diff::PathComponent, DiscardWriter>;

/// The tables that map diff paths to edit handlers: below a layer, below a glyph, below a whole font file.
namespace DiscardWriters {
/// The handler of a glyph's change stamp ("lastChange"): it runs after the glyph's other writes, which would
/// otherwise count as later edits that the next save stamps.
inline constexpr std::string_view lastChangeHandlerLabel = "glyph.lastChange";
const DiscardWriterTable& layer();
const DiscardWriterTable& glyph();
const DiscardWriterTable& font();
} // namespace DiscardWriters

} // namespace quorvel

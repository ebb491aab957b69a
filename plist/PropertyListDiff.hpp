#pragma once

// The structural difference of two property lists, a source (older) and a target (newer) version.
//
//     auto context = PropertyList::Diff::Context::empty();                  // or a table of array handlers
//     auto diff = PropertyList::Diff::compute(Delta<PropertyList>::transition(old, new), *context);
//     if (diff.isChange()) {
//         if (const auto* update = diff.asUpdate()) {
//             for (const auto& element : update->elements()) {              // arrays and dictionaries alike
//                 element.path;   // full path from the root: key("glyphs"), index(shared(3, 4)), ...
//                 element.move;   // source/target half of a moved array element
//                 element.diff;   // equal / added / deleted / update / replacement
//             }
//         }
//     }
//
// Formatting never counts as a change: values that differ only in quoting, escapes, line breaks, separators or
// key order are `equal`, and an equal value keeps both sides so either version can be written back
// (EqualValue::source() / target()). A dictionary that repeats a key on either side is compared whole: unless both
// sides are written alike it is a `replacement`, since its entries hold each key once and an overridden occurrence
// would otherwise be lost. Every value here is immutable and may be shared between threads.

#include "foundation/Delta.hpp"
#include "foundation/DeltaSide.hpp"
#include "foundation/PathMapping.hpp"
#include "foundation/UnifiedDifferenceOperation.hpp"
#include "plist/PropertyList.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace quorvel {

class PropertyList::Diff {
public:
    class PathComponent;
    using Path = std::vector<PathComponent>;
    class EqualValue;
    class UpdatedValue;
    struct UpdateElement;
    class Context;
    class DictionaryProxy;

    enum class Kind : std::uint8_t { equal, added, deleted, update, replacement };

    /// The difference of the two sides of `delta` (a one-sided delta gives added or deleted).
    static Diff compute(const Delta<PropertyList>& delta, const Context& context);
    /// The recursive step: `path` leads from the root to the value, `parent` holds both containers of it.
    static Diff compute(const Delta<PropertyList>& delta, const Context& context, const Path& path,
                        const std::optional<Delta<PropertyList>>& parent);

    static Diff equal(EqualValue value);
    static Diff added(PropertyList value);
    static Diff deleted(PropertyList value);
    static Diff update(UpdatedValue value);
    static Diff replacement(PropertyList source, PropertyList target);

    Kind kind() const noexcept { return kind_; }
    /// False for `equal` only.
    bool isChange() const noexcept { return kind_ != Kind::equal; }

    /// The payload of each case; nullptr for the other cases.
    const EqualValue* asEqual() const noexcept;
    const PropertyList* asAdded() const noexcept;
    const PropertyList* asDeleted() const noexcept;
    const UpdatedValue* asUpdate() const noexcept;
    /// Both values of a replacement.
    const PropertyList* replacementSource() const noexcept;
    const PropertyList* replacementTarget() const noexcept;

    /// The difference of the child at a dictionary key (a replacement answers deleted, added or replacement
    /// by the sides that hold the key); nothing when there is no such child.
    std::optional<Diff> operator[](std::string_view key) const;
    /// The differences of the children of an array (a moved element twice); nothing when not about an array.
    std::optional<std::vector<Diff>> arrayElements() const;

    // Reading one side (a replacement answers the favoured side; everything else reads alike from both).
    std::optional<ByteString> stringValue(DeltaSide favoring) const;
    std::optional<std::vector<std::uint8_t>> dataValue(DeltaSide favoring) const;
    std::optional<std::vector<Diff>> arrayElements(DeltaSide favoring) const;
    std::optional<DictionaryProxy> dictionaryValue(DeltaSide favoring) const;

    /// Same case and equal payloads, formatting included.
    friend bool operator==(const Diff& a, const Diff& b) noexcept;

private:
    struct Replacement {
        PropertyList source;
        PropertyList target;
    };
    Diff(Kind kind, std::shared_ptr<const void> payload) noexcept : kind_(kind), payload_(std::move(payload)) {}

    Kind kind_ = Kind::equal;
    /// EqualValue, PropertyList, UpdatedValue or Replacement by the kind; shared so copies are cheap.
    std::shared_ptr<const void> payload_;
};

// MARK: - Path components

class PropertyList::Diff::PathComponent {
public:
    /// An array position: only in the source (a removed element), only in the target (an inserted one), or both.
    class Index {
    public:
        enum class Kind : std::uint8_t { source, target, shared };

        static constexpr Index source(std::int64_t position) noexcept { return Index(Kind::source, position, 0); }
        static constexpr Index target(std::int64_t position) noexcept { return Index(Kind::target, 0, position); }
        static constexpr Index shared(std::int64_t source, std::int64_t target) noexcept {
            return Index(Kind::shared, source, target);
        }
        static constexpr Index shared(std::int64_t position) noexcept { return shared(position, position); }
        /// shared, source or target by the positions present; nothing for none.
        static constexpr std::optional<Index> make(std::optional<std::int64_t> source,
                                                   std::optional<std::int64_t> target) noexcept {
            if (source && target) {
                return shared(*source, *target);
            }
            if (source) {
                return Index::source(*source);
            }
            if (target) {
                return Index::target(*target);
            }
            return std::nullopt;
        }

        constexpr Kind kind() const noexcept { return kind_; }
        constexpr std::optional<std::int64_t> sourcePosition() const noexcept {
            return kind_ == Kind::target ? std::nullopt : std::optional<std::int64_t>(source_);
        }
        constexpr std::optional<std::int64_t> targetPosition() const noexcept {
            return kind_ == Kind::source ? std::nullopt : std::optional<std::int64_t>(target_);
        }
        /// source(i) and target(i): "i"; shared: "s:t".
        std::string description() const;
        /// source(i): "i:"; target(i): ":i"; shared: "s:t".
        std::string debugDescription() const;
        /// The positions as a delta: source, target or transition.
        Delta<std::int64_t> delta() const;
        std::size_t hash() const noexcept;

        /// The coded form {"A": source, "B": target}; reading fails with "No source or target value."
        nlohmann::json toJson() const;
        static Index fromJson(const nlohmann::json& json, const quorvel::DecodingError::CodingPath& codingPath = {});

        friend constexpr bool operator==(const Index& a, const Index& b) noexcept {
            return a.kind_ == b.kind_ && a.sourcePosition() == b.sourcePosition() &&
                   a.targetPosition() == b.targetPosition();
        }

    private:
        constexpr Index(Kind kind, std::int64_t source, std::int64_t target) noexcept
            : kind_(kind), source_(source), target_(target) {}
        Kind kind_;
        std::int64_t source_;
        std::int64_t target_;
    };

    static PathComponent key(ByteString key) { return PathComponent(std::move(key)); }
    static PathComponent index(Index index) { return PathComponent(index); }
    /// A key component, so that tables can be written with string literals.
    PathComponent(ByteString key) : storage_(std::move(key)) {}
    PathComponent(std::string_view key) : storage_(ByteString(key)) {}
    PathComponent(const char* key) : storage_(ByteString(key)) {}
    PathComponent(Index index) : storage_(index) {}

    bool isKey() const noexcept { return storage_.index() == 0; }
    bool isIndex() const noexcept { return storage_.index() == 1; }
    /// The key's text; nothing for an index.
    const ByteString* keyValue() const noexcept { return std::get_if<ByteString>(&storage_); }
    /// The position; nothing for a key.
    const Index* indexValue() const noexcept { return std::get_if<Index>(&storage_); }

    /// A key's text, or the index's description.
    std::string description() const;
    /// A key in double quotes with escapes, or the index's debug description.
    std::string debugDescription() const;
    std::size_t hash() const noexcept;

    /// A key as its text; an index as its keyed container.
    nlohmann::json toJson() const;
    /// A string reads as a key (also one that looks like a number), anything else as an index.
    static PathComponent fromJson(const nlohmann::json& json,
                                  const quorvel::DecodingError::CodingPath& codingPath = {});

    friend bool operator==(const PathComponent& a, const PathComponent& b) noexcept = default;

private:
    std::variant<ByteString, Index> storage_;
};

} // namespace quorvel

template <> struct std::hash<quorvel::PropertyList::Diff::PathComponent> {
    std::size_t operator()(const quorvel::PropertyList::Diff::PathComponent& component) const noexcept {
        return component.hash();
    }
};
template <> struct std::hash<quorvel::PropertyList::Diff::PathComponent::Index> {
    std::size_t operator()(const quorvel::PropertyList::Diff::PathComponent::Index& index) const noexcept {
        return index.hash();
    }
};

namespace quorvel {

// MARK: - Equal values

/// A value that is the same on both sides apart from formatting. It holds both sides' values, so each side can be
/// read or written back exactly as it was; the case accessors give the view of the value model (the text, bytes,
/// elements and entries, and each side's options and key order).
class PropertyList::Diff::EqualValue {
public:
    /// Both sides; the caller vouches that they are equal by value.
    EqualValue(PropertyList source, PropertyList target) noexcept
        : source_(std::move(source)), target_(std::move(target)) {}
    static EqualValue string(const ByteString& string, StringOptions sourceOptions, StringOptions targetOptions);
    static EqualValue data(std::span<const std::uint8_t> bytes);
    static EqualValue array(std::span<const EqualValue> elements, ArrayOptions sourceOptions,
                            ArrayOptions targetOptions);
    static EqualValue dictionary(std::span<const std::pair<Key, EqualValue>> entries,
                                 std::optional<std::vector<ByteString>> sourceOrder,
                                 std::optional<std::vector<ByteString>> targetOrder, DictionaryOptions sourceOptions,
                                 DictionaryOptions targetOptions);

    PropertyList::Kind kind() const noexcept { return target_.kind(); }
    /// The value as it stands on each side.
    const PropertyList& source() const noexcept { return source_; }
    const PropertyList& target() const noexcept { return target_; }
    const PropertyList& side(DeltaSide side) const noexcept { return side == DeltaSide::source ? source_ : target_; }

    std::optional<ByteString> string() const { return target_.asString(); }
    StringOptions sourceStringOptions() const noexcept { return source_.stringOptions(); }
    StringOptions targetStringOptions() const noexcept { return target_.stringOptions(); }
    std::optional<std::span<const std::uint8_t>> data() const noexcept { return target_.asData(); }
    /// One equal value per element, in order; empty for other kinds.
    std::vector<EqualValue> elements() const;
    ArrayOptions sourceArrayOptions() const noexcept { return source_.arrayOptions(); }
    ArrayOptions targetArrayOptions() const noexcept { return target_.arrayOptions(); }
    /// One equal value per key, under the target's key, in the target's written order; empty for other kinds.
    std::vector<std::pair<Key, EqualValue>> entries() const;
    /// The equal value under a key; nothing when absent or not a dictionary.
    std::optional<EqualValue> operator[](std::string_view key) const;
    std::optional<std::vector<ByteString>> sourceOrder() const { return source_.order(); }
    std::optional<std::vector<ByteString>> targetOrder() const { return target_.order(); }
    DictionaryOptions sourceDictionaryOptions() const noexcept { return source_.dictionaryOptions(); }
    DictionaryOptions targetDictionaryOptions() const noexcept { return target_.dictionaryOptions(); }

    /// Field by field: both sides' values and formatting.
    friend bool operator==(const EqualValue& a, const EqualValue& b) noexcept {
        return a.source_ == b.source_ && a.target_ == b.target_;
    }

private:
    PropertyList source_;
    PropertyList target_;
};

// MARK: - Updates

/// One child of an updated array or dictionary.
struct PropertyList::Diff::UpdateElement {
    /// Full path from the root of the whole difference.
    Path path;
    /// Absent for an element that did not move; `source` for a moved element's old place, `target` for its new one.
    std::optional<DeltaSide> move;
    Diff diff;
    friend bool operator==(const UpdateElement&, const UpdateElement&) noexcept = default;
};

/// An array or dictionary whose children differ; lists every child, the unchanged ones as `equal`.
class PropertyList::Diff::UpdatedValue {
public:
    enum class Kind : std::uint8_t { array, dictionary };

    static UpdatedValue array(std::vector<UpdateElement> elements, Delta<ArrayOptions> options);
    /// Entries in any order; they are read by key.
    /// `partial`: a side was read with a key subset, so no version of it may be written.
    static UpdatedValue dictionary(std::vector<std::pair<Key, UpdateElement>> entries,
                                   Delta<std::optional<std::vector<ByteString>>> order,
                                   Delta<DictionaryOptions> options, bool partial = false);

    Kind kind() const noexcept { return kind_; }
    /// Array elements in the order of the difference operations (a moved element twice); empty for a dictionary.
    std::span<const UpdateElement> elements() const noexcept;
    /// Dictionary entries: the target's keys in its written order, then keys only in the source; empty for an array.
    std::span<const std::pair<Key, UpdateElement>> entries() const noexcept;
    /// The element of a dictionary key; nullptr when absent.
    const UpdateElement* find(std::string_view key) const noexcept;
    /// Array options of both sides (a transition); for a dictionary, its options are in dictionaryOptions().
    const std::optional<Delta<ArrayOptions>>& arrayOptions() const noexcept { return arrayOptions_; }
    const std::optional<Delta<std::optional<std::vector<ByteString>>>>& order() const noexcept { return order_; }
    const std::optional<Delta<DictionaryOptions>>& dictionaryOptions() const noexcept { return dictionaryOptions_; }
    /// True when a side of the dictionary was read with a key subset (it lacks the other keys).
    bool isPartial() const noexcept { return partial_; }

    /// Arrays element by element in order, dictionaries as maps, and equal option and order deltas.
    friend bool operator==(const UpdatedValue& a, const UpdatedValue& b) noexcept;

private:
    UpdatedValue() = default;
    Kind kind_ = Kind::array;
    std::vector<UpdateElement> elements_;
    std::vector<std::pair<Key, UpdateElement>> entries_;
    std::optional<Delta<ArrayOptions>> arrayOptions_;
    std::optional<Delta<std::optional<std::vector<ByteString>>>> order_;
    std::optional<Delta<DictionaryOptions>> dictionaryOptions_;
    bool partial_ = false;
    /// Positions of the dictionary entries in ascending key order; empty for small dictionaries and arrays.
    std::vector<std::uint32_t> keyIndex_;
};

// MARK: - Context

/// How the arrays of one difference are matched: a handler per array path. Immutable, shared by reference.
class PropertyList::Diff::Context {
public:
    struct ArrayDiffHandler {
        /// The alignment of the source and target elements, in forward order with move partners; nothing to leave
        /// the matching to the default (elements matched by value). `parent` holds both sides of the container of
        /// the array (nothing at the root). Called from any thread, also concurrently.
        using Processor = std::function<std::optional<std::vector<UnifiedDifferenceOperation>>(
            const std::optional<Delta<PropertyList>>& parent, std::span<const PropertyList> source,
            std::span<const PropertyList> target)>;

        /// Compare the matched elements on several threads.
        bool prefersConcurrentProcessing = false;
        Processor unifiedDifferenceProcessor;
    };
    using ArrayDiffHandlers = PathMapping<PathComponent, ArrayDiffHandler>;

    explicit Context(ArrayDiffHandlers arrayDiffHandlers) : arrayDiffHandlers_(std::move(arrayDiffHandlers)) {}
    const ArrayDiffHandlers& arrayDiffHandlers() const noexcept { return arrayDiffHandlers_; }
    /// No handlers: every array matched by value on the calling thread. The same object on every call.
    static const std::shared_ptr<const Context>& empty();

private:
    ArrayDiffHandlers arrayDiffHandlers_;
};

// MARK: - Reading one side of a dictionary difference

/// The children of a dictionary difference by key, each read as a difference (a replacement's children as
/// `added` values of the favoured side).
class PropertyList::Diff::DictionaryProxy {
public:
    /// The difference stored under a key; nothing when absent.
    std::optional<Diff> operator[](std::string_view key) const;
    std::optional<Diff> find(std::string_view key, DeltaSide /*favoring*/) const { return (*this)[key]; }
    /// The keys of the children, in written order (an update: target keys, then keys only in the source).
    std::vector<ByteString> keys() const;

private:
    friend class Diff;
    DictionaryProxy(Diff diff, DeltaSide side) : diff_(std::move(diff)), side_(side) {}
    Diff diff_;
    DeltaSide side_;
};

} // namespace quorvel

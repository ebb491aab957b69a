// The structural difference: the model's accessors and the algorithm that builds it.

#include "plist/PropertyListDiff.hpp"

#include "plist/Access.hpp"
#include "plist/Comparison.hpp"

#include "foundation/BackgroundWork.hpp"
#include "foundation/Mutex.hpp"
#include "foundation/ParallelFor.hpp"
#include "foundation/UnifiedDifference.hpp"

#include <algorithm>
#include <atomic>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>
#include <unordered_map>

namespace quorvel {

using namespace detail;
using Diff = PropertyList::Diff;
using Index = Diff::PathComponent::Index;

// MARK: - Diff

Diff Diff::equal(EqualValue value) {
    // The kind passed here is what the accessors below test before they cast payload_, so each
    // factory has to pair a kind with its one payload type. A new kind needs a factory, an
    // accessor and a case in each switch over kind_.
    return Diff(Kind::equal, std::make_shared<const EqualValue>(std::move(value)));
}
Diff Diff::added(PropertyList value) {
    return Diff(Kind::added, std::make_shared<const PropertyList>(std::move(value)));
}
Diff Diff::deleted(PropertyList value) {
    return Diff(Kind::deleted, std::make_shared<const PropertyList>(std::move(value)));
}
Diff Diff::update(UpdatedValue value) {
    return Diff(Kind::update, std::make_shared<const UpdatedValue>(std::move(value)));
}
Diff Diff::replacement(PropertyList source, PropertyList target) {
    // Both sides travel in one payload, so replacementSource and replacementTarget hand out
    // pointers into the same object.
    return Diff(Kind::replacement,
                std::make_shared<const Replacement>(Replacement{std::move(source), std::move(target)}));
}

const Diff::EqualValue* Diff::asEqual() const noexcept {
    // The pointer is borrowed from the payload and is valid only while some Diff still holds that
    // payload. Any other kind gives null, so callers can use the result as the kind test.
    return kind_ == Kind::equal ? static_cast<const EqualValue*>(payload_.get()) : nullptr;
}
const PropertyList* Diff::asAdded() const noexcept {
    return kind_ == Kind::added ? static_cast<const PropertyList*>(payload_.get()) : nullptr;
}
const PropertyList* Diff::asDeleted() const noexcept {
    return kind_ == Kind::deleted ? static_cast<const PropertyList*>(payload_.get()) : nullptr;
}
const Diff::UpdatedValue* Diff::asUpdate() const noexcept {
    return kind_ == Kind::update ? static_cast<const UpdatedValue*>(payload_.get()) : nullptr;
}
const PropertyList* Diff::replacementSource() const noexcept {
    return kind_ == Kind::replacement ? &static_cast<const Replacement*>(payload_.get())->source : nullptr;
}
const PropertyList* Diff::replacementTarget() const noexcept {
    return kind_ == Kind::replacement ? &static_cast<const Replacement*>(payload_.get())->target : nullptr;
}

// Compares kinds first, then payload identity, then contents. The order matters: the casts in the
// switch are valid only once both kinds are known to be the same.
bool operator==(const Diff& a, const Diff& b) noexcept {
    if (a.kind_ != b.kind_) {
        return false;
    }
    // Two differences that hold the same payload object are equal without a walk through the whole
    // tree below them.
    if (a.payload_ == b.payload_) {
        return true;
    }
    switch (a.kind_) {
    case Diff::Kind::equal:
        return *a.asEqual() == *b.asEqual();
    case Diff::Kind::added:
    case Diff::Kind::deleted:
        // Added and deleted share one payload type, and the kind test above has already kept an
        // addition from being compared with a deletion.
        return *static_cast<const PropertyList*>(a.payload_.get()) ==
               *static_cast<const PropertyList*>(b.payload_.get());
    case Diff::Kind::update:
        return *a.asUpdate() == *b.asUpdate();
    case Diff::Kind::replacement:
        return *a.replacementSource() == *b.replacementSource() && *a.replacementTarget() == *b.replacementTarget();
    }
    return false;
}

// Gives the difference below one key, or nothing when neither side has it. A child of an equal,
// added or deleted dictionary takes its parent's kind; an update returns the child stored when it
// was built, and a replacement works one out.
std::optional<Diff> Diff::operator[](std::string_view key) const {
    switch (kind_) {
    case Kind::equal:
        // The key has to be present on both sides of the equal value; one side alone gives
        // nothing.
        if (auto child = (*asEqual())[key]) {
            return equal(std::move(*child));
        }
        return std::nullopt;
    case Kind::added:
        if (const auto* child = asAdded()->find(key)) {
            return added(*child);
        }
        return std::nullopt;
    case Kind::deleted:
        if (const auto* child = asDeleted()->find(key)) {
            return deleted(*child);
        }
        return std::nullopt;
    case Kind::update:
        if (const auto* element = asUpdate()->find(key)) {
            return element->diff;
        }
        return std::nullopt;
    case Kind::replacement: {
        // A replacement stores no child differences, so one is composed from the two sides without
        // comparing them. With source {a = 1; b = 2;} and target {b = 2; c = 3;}, a reads as
        // deleted, c as added, and b as a replacement of 2 by 2 although the value is the same.
        const auto* source = replacementSource()->find(key);
        const auto* target = replacementTarget()->find(key);
        if (source && target) {
            return replacement(*source, *target);
        }
        if (source) {
            return deleted(*source);
        }
        if (target) {
            return added(*target);
        }
        return std::nullopt;
    }
    }
    return std::nullopt;
}

std::optional<std::vector<Diff>> Diff::arrayElements() const {
    // An empty vector means an empty array, while nullopt means that the difference is not an
    // array at all; callers must keep the two apart.
    std::vector<Diff> result;
    switch (kind_) {
    case Kind::equal:
        if (asEqual()->kind() != PropertyList::Kind::array) {
            return std::nullopt;
        }
        for (auto& element : asEqual()->elements()) {
            result.push_back(equal(std::move(element)));
        }
        return result;
    case Kind::added:
    case Kind::deleted: {
        // The cast needs no accessor because added and deleted both hold a PropertyList; kind_ is
        // consulted again below to wrap each element in the matching kind.
        const auto& value = *static_cast<const PropertyList*>(payload_.get());
        if (!value.isArray()) {
            return std::nullopt;
        }
        for (const auto& element : value.elements()) {
            result.push_back(kind_ == Kind::added ? added(element) : deleted(element));
        }
        return result;
    }
    case Kind::update:
        if (asUpdate()->kind() != UpdatedValue::Kind::array) {
            return std::nullopt;
        }
        // Only the differences are passed on, without their paths and move marks. An element that
        // array() in Differ recorded as moved therefore appears twice, once where it was removed
        // and once where it was inserted.
        for (const auto& element : asUpdate()->elements()) {
            result.push_back(element.diff);
        }
        return result;
    case Kind::replacement:
        // The two sides are not aligned with each other, so there is no single list to give; the
        // overload that takes a side picks one of them.
        return std::nullopt;
    }
    return std::nullopt;
}

// MARK: Reading one side

namespace {

/// The value that a side of a difference reads as, when that does not depend on the children: the equal value's
/// target (both sides hold the same value), an added or deleted value, or the favoured value of a replacement.
const PropertyList* wholeValue(const Diff& diff, DeltaSide side) {
    // The side matters for a replacement alone. An added value is returned even when the source
    // side is asked for, and a deleted one even for the target side.
    switch (diff.kind()) {
    case Diff::Kind::equal:
        return &diff.asEqual()->target();
    case Diff::Kind::added:
        return diff.asAdded();
    case Diff::Kind::deleted:
        return diff.asDeleted();
    case Diff::Kind::replacement:
        return side == DeltaSide::source ? diff.replacementSource() : diff.replacementTarget();
    case Diff::Kind::update:
        // An update is spread over its children, so there is no stored value to point at. Callers
        // must handle this null, and it is the only kind that gives one.
        return nullptr;
    }
    return nullptr;
}

} // namespace

std::optional<ByteString> Diff::stringValue(DeltaSide favoring) const {
    // An update yields null here and so reads as no string, which fits, since updates describe
    // only arrays and dictionaries.
    const auto* value = wholeValue(*this, favoring);
    return value ? value->asString() : std::nullopt;
}

std::optional<std::vector<std::uint8_t>> Diff::dataValue(DeltaSide favoring) const {
    const auto* value = wholeValue(*this, favoring);
    return value ? value->dataValue() : std::nullopt;
}

std::optional<std::vector<Diff>> Diff::arrayElements(DeltaSide favoring) const {
    // The favoured side can change the answer for a replacement only, so the other kinds go to the
    // overload without a side.
    if (kind_ != Kind::replacement) {
        return arrayElements();
    }
    const auto* value = wholeValue(*this, favoring);
    // No null check is needed: for a replacement, wholeValue returns one of the two stored values.
    if (!value->isArray()) {
        return std::nullopt;
    }
    std::vector<Diff> result;
    for (const auto& element : value->elements()) {
        // The chosen side is read as a value standing by itself, so its elements come out as added
        // whichever side was favoured.
        result.push_back(added(element));
    }
    return result;
}

std::optional<Diff::DictionaryProxy> Diff::dictionaryValue(DeltaSide favoring) const {
    bool isDictionary = false;
    // Updates must be split off first, because wholeValue returns null for them and the other
    // branch dereferences its result unchecked.
    if (const auto* update = asUpdate()) {
        isDictionary = update->kind() == UpdatedValue::Kind::dictionary;
    } else {
        isDictionary = wholeValue(*this, favoring)->isDictionary();
    }
    if (!isDictionary) {
        return std::nullopt;
    }
    return DictionaryProxy(*this, favoring);
}

std::optional<Diff> Diff::DictionaryProxy::operator[](std::string_view key) const {
    // Indexing the difference itself would combine both sides of a replacement. The proxy reads
    // the favoured side alone, so a key that only the other side holds gives nothing.
    if (diff_.kind() == Kind::replacement) {
        const auto* value = wholeValue(diff_, side_);
        if (const auto* child = value->find(key)) {
            return added(*child);
        }
        return std::nullopt;
    }
    return diff_[key];
}

std::vector<ByteString> Diff::DictionaryProxy::keys() const {
    std::vector<ByteString> result;
    if (const auto* update = diff_.asUpdate()) {
        // The keys of an update include those whose child was deleted, so a key listed here need
        // not exist in the target. For updates built by Differ, the target's keys come first and
        // the deleted ones follow.
        for (const auto& [key, element] : update->entries()) {
            result.push_back(key.string());
        }
        return result;
    }
    // For an equal value this lists the entries of the target, since wholeValue picks that side.
    for (const auto& entry : wholeValue(diff_, side_)->entries()) {
        result.push_back(entry.key.string());
    }
    return result;
}

// MARK: - Path components

std::string Index::description() const {
    // A shared index at source 2 and target 5 prints as "2:5". A one-sided index prints its bare
    // number, so source 3 and target 3 both read "3" here; debugDescription tells them apart.
    switch (kind_) {
    case Kind::source:
        return std::to_string(source_);
    case Kind::target:
        return std::to_string(target_);
    case Kind::shared:
        break;
    }
    return std::to_string(source_) + ":" + std::to_string(target_);
}

std::string Index::debugDescription() const {
    // The colon stays in place whichever side is absent: source 3 is "3:", target 3 is ":3", and a
    // shared index has a number on both sides.
    switch (kind_) {
    case Kind::source:
        return std::to_string(source_) + ":";
    case Kind::target:
        return std::string(":").append(std::to_string(target_));
    case Kind::shared:
        break;
    }
    return std::to_string(source_) + ":" + std::to_string(target_);
}

Delta<std::int64_t> Index::delta() const {
    switch (kind_) {
    case Kind::source:
        return Delta<std::int64_t>::source(source_);
    case Kind::target:
        return Delta<std::int64_t>::target(target_);
    case Kind::shared:
        break;
    }
    return Delta<std::int64_t>::transition(source_, target_);
}

std::size_t Index::hash() const noexcept {
    // Starting from the kind gives a source index and a target index with the same position
    // different seeds.
    std::size_t seed = static_cast<std::size_t>(kind_);
    auto mix = [&](std::int64_t value) {
        // The shifted seed makes the result depend on the order of mixing, so that 1:2 and 2:1 are
        // not bound to collide as they would under a plain exclusive or of the two hashes.
        seed ^= std::hash<std::int64_t>{}(value) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    };
    if (auto source = sourcePosition()) {
        mix(*source);
    }
    if (auto target = targetPosition()) {
        mix(*target);
    }
    return seed;
}

nlohmann::json Index::toJson() const {
    nlohmann::json object = nlohmann::json::object();
    // Only the positions that exist are written, so the members present also encode the kind: 2:5
    // becomes {"A": 2, "B": 5}, and source 2 becomes {"A": 2}. fromJson relies on this.
    if (auto source = sourcePosition()) {
        object["A"] = *source;
    }
    if (auto target = targetPosition()) {
        object["B"] = *target;
    }
    return object;
}

Index Index::fromJson(const nlohmann::json& json, const quorvel::DecodingError::CodingPath& codingPath) {
    using Error = quorvel::DecodingError;
    if (!json.is_object()) {
        throw Error(Error::Kind::typeMismatch, codingPath,
                    std::string("Expected to decode a keyed container but found ") + json.type_name() + " instead.");
    }
    // An absent member means that the side is absent, which is allowed for one of them. A member
    // that is present must hold an integer, so an explicit null is a type mismatch and not a
    // missing side.
    auto read = [&](const char* key) -> std::optional<std::int64_t> {
        const auto found = json.find(key);
        if (found == json.end()) {
            return std::nullopt;
        }
        if (!found->is_number_integer()) {
            auto path = codingPath;
            // The key is added to a copy of the path, so the error names the member at fault while
            // codingPath stays as it was for the second read.
            path.push_back(key);
            throw Error(Error::Kind::typeMismatch, path,
                        std::string("Expected to decode Int but found ") + found->type_name() + " instead.");
        }
        return found->get<std::int64_t>();
    };
    const auto source = read("A");
    const auto target = read("B");
    // The kind follows from which positions were read. When make yields no index, the object is
    // reported as corrupt and not as a type mismatch, since its shape was right.
    if (auto index = make(source, target)) {
        return *index;
    }
    throw Error(Error::Kind::dataCorrupted, codingPath, "No source or target value.");
}

std::string Diff::PathComponent::description() const {
    if (const auto* key = keyValue()) {
        return key->str();
    }
    return indexValue()->description();
}

std::string Diff::PathComponent::debugDescription() const {
    if (const auto* key = keyValue()) {
        return key->debugDescription();
    }
    return indexValue()->debugDescription();
}

std::size_t Diff::PathComponent::hash() const noexcept {
    if (const auto* key = keyValue()) {
        // Keys hash to even numbers and indices to odd ones, so a key and an index cannot share a
        // hash value. Wrapping on overflow keeps the lowest bit, so the rule holds for large
        // hashes too.
        return key->hash() * 2;
    }
    return indexValue()->hash() * 2 + 1;
}

nlohmann::json Diff::PathComponent::toJson() const {
    if (const auto* key = keyValue()) {
        // A key is written as a JSON string and an index as an object; fromJson needs no other tag
        // to tell them apart.
        return nlohmann::json(key->str());
    }
    return indexValue()->toJson();
}

Diff::PathComponent Diff::PathComponent::fromJson(const nlohmann::json& json,
                                                  const quorvel::DecodingError::CodingPath& codingPath) {
    if (json.is_string()) {
        return key(ByteString(json.get<std::string>()));
    }
    // Whatever is not a string is treated as an index, so numbers, arrays and null are turned down
    // by the type check in Index::fromJson.
    return index(Index::fromJson(json, codingPath));
}

// MARK: - Equal values

Diff::EqualValue Diff::EqualValue::string(const ByteString& string, StringOptions sourceOptions,
                                          StringOptions targetOptions) {
    // Both sides get the same text and can differ only in how it is written.
    return EqualValue(PropertyList(string, sourceOptions), PropertyList(string, targetOptions));
}

Diff::EqualValue Diff::EqualValue::data(std::span<const std::uint8_t> bytes) {
    const auto value = PropertyList::data(bytes);
    return EqualValue(value, value);
}

Diff::EqualValue Diff::EqualValue::array(std::span<const EqualValue> elements, ArrayOptions sourceOptions,
                                         ArrayOptions targetOptions) {
    // Each element is split into its source and target form, giving two arrays of equal length in
    // which position i holds the two forms of the same element.
    std::vector<PropertyList> sources;
    std::vector<PropertyList> targets;
    for (const auto& element : elements) {
        sources.push_back(element.source());
        targets.push_back(element.target());
    }
    return EqualValue(PropertyList::array(sources, sourceOptions), PropertyList::array(targets, targetOptions));
}

Diff::EqualValue Diff::EqualValue::dictionary(std::span<const std::pair<Key, EqualValue>> entries,
                                              std::optional<std::vector<ByteString>> sourceOrder,
                                              std::optional<std::vector<ByteString>> targetOrder,
                                              DictionaryOptions sourceOptions, DictionaryOptions targetOptions) {
    // Both sides receive the same keys in the same sequence; what may differ is the form of the
    // values, the explicit order and the options.
    std::vector<Entry> sources;
    std::vector<Entry> targets;
    for (const auto& [key, value] : entries) {
        sources.push_back(Entry{key, value.source()});
        targets.push_back(Entry{key, value.target()});
    }
    return EqualValue(PropertyList::dictionary(sources, std::move(sourceOrder), sourceOptions),
                      PropertyList::dictionary(targets, std::move(targetOrder), targetOptions));
}

std::vector<Diff::EqualValue> Diff::EqualValue::elements() const {
    std::vector<EqualValue> result;
    const auto sources = source_.elements();
    const auto targets = target_.elements();
    // Elements are paired by position. Stopping at the shorter list keeps both subscripts in range
    // should the lengths differ.
    const std::size_t count = std::min(sources.size(), targets.size());
    result.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        result.emplace_back(sources[i], targets[i]);
    }
    return result;
}

std::vector<std::pair<PropertyList::Key, Diff::EqualValue>> Diff::EqualValue::entries() const {
    std::vector<std::pair<Key, EqualValue>> result;
    const auto targetEntries = target_.entries();
    const auto sourceEntries = source_.entries();
    result.reserve(targetEntries.size());
    // Entries come out in the target's order. With source keys a, b, c and target keys a, c, b,
    // the first is matched by position and the other two through find.
    for (std::size_t i = 0; i < targetEntries.size(); ++i) {
        const auto& entry = targetEntries[i];
        // Both sides nearly always list their keys alike; look the key up only where they do not.
        const auto* source = i < sourceEntries.size() && sourceEntries[i].key.text() == entry.key.text()
                                 ? &sourceEntries[i].value
                                 : source_.find(entry.key.text());
        // A key without a counterpart in the source is left out, as there is no pair to form from
        // it.
        if (source) {
            result.emplace_back(entry.key, EqualValue(*source, entry.value));
        }
    }
    return result;
}

std::optional<Diff::EqualValue> Diff::EqualValue::operator[](std::string_view key) const {
    const auto* source = source_.find(key);
    const auto* target = target_.find(key);
    // The key has to resolve on both sides, because an equal value always carries a source and a
    // target form.
    if (!source || !target) {
        return std::nullopt;
    }
    return EqualValue(*source, *target);
}

// MARK: - Updates

Diff::UpdatedValue Diff::UpdatedValue::array(std::vector<UpdateElement> elements, Delta<ArrayOptions> options) {
    UpdatedValue value;
    value.kind_ = Kind::array;
    value.elements_ = std::move(elements);
    // Only the array options are set; the order and dictionary options stay empty. Equality
    // compares all these fields regardless of kind, so the unused ones must be left alike in each
    // array update.
    value.arrayOptions_.emplace(std::move(options));
    return value;
}

Diff::UpdatedValue Diff::UpdatedValue::dictionary(std::vector<std::pair<Key, UpdateElement>> entries,
                                                  Delta<std::optional<std::vector<ByteString>>> order,
                                                  Delta<DictionaryOptions> options, bool partial) {
    UpdatedValue value;
    value.kind_ = Kind::dictionary;
    value.partial_ = partial;
    value.entries_ = std::move(entries);
    value.order_.emplace(std::move(order));
    value.dictionaryOptions_.emplace(std::move(options));
    // Large dictionaries (kerning, user data) are looked up by key many times: index them by key text.
    if (value.entries_.size() > 32) {
        // The index holds positions and leaves entries_ in its given order, which callers see
        // through entries(). It must be built after entries_ is filled, and any later change to
        // entries_ would make it stale.
        value.keyIndex_.resize(value.entries_.size());
        for (std::size_t i = 0; i < value.entries_.size(); ++i) {
            value.keyIndex_[i] = static_cast<std::uint32_t>(i);
        }
        // Keys b, a, c at positions 0, 1, 2 are indexed as 1, 0, 2. The ordering here must stay
        // the same as the one in find, or its binary search would miss keys that are present.
        std::sort(value.keyIndex_.begin(), value.keyIndex_.end(), [&value](std::uint32_t a, std::uint32_t b) {
            return value.entries_[a].first.text() < value.entries_[b].first.text();
        });
    }
    return value;
}

std::span<const Diff::UpdateElement> Diff::UpdatedValue::elements() const noexcept {
    return elements_;
}

std::span<const std::pair<PropertyList::Key, Diff::UpdateElement>> Diff::UpdatedValue::entries() const noexcept {
    return entries_;
}

const Diff::UpdateElement* Diff::UpdatedValue::find(std::string_view key) const noexcept {
    // An empty index means an array update or a dictionary of at most 32 entries, for which the
    // scan below is used.
    if (!keyIndex_.empty()) {
        const auto found = std::lower_bound(
            keyIndex_.begin(), keyIndex_.end(), key,
            [this](std::uint32_t position, std::string_view text) { return entries_[position].first.text() < text; });
        // The search stops at the first key that is not less than the one wanted, which may be a
        // different key or the end, so both must be ruled out.
        return found != keyIndex_.end() && entries_[*found].first.text() == key ? &entries_[*found].second : nullptr;
    }
    for (const auto& [entryKey, element] : entries_) {
        if (entryKey.text() == key) {
            return &element;
        }
    }
    return nullptr;
}

// Two updates are equal when their kinds, options, orders and children agree. The position of an
// entry in the list does not count for dictionaries, while array elements are compared in
// sequence.
bool operator==(const Diff::UpdatedValue& a, const Diff::UpdatedValue& b) noexcept {
    if (a.kind_ != b.kind_ || a.elements_ != b.elements_ || a.arrayOptions_ != b.arrayOptions_ ||
        a.order_ != b.order_ || a.dictionaryOptions_ != b.dictionaryOptions_ || a.partial_ != b.partial_ ||
        a.entries_.size() != b.entries_.size()) {
        return false;
    }
    // The sizes were found equal above, so looking up the keys of one side in the other is enough,
    // provided that neither list repeats a key.
    for (const auto& [key, element] : a.entries_) {
        const auto* other = b.find(key.text());
        if (!other || !(*other == element)) {
            return false;
        }
    }
    return true;
}

// MARK: - Context

const std::shared_ptr<const Diff::Context>& Diff::Context::empty() {
    // Built on the first call and shared from then on; the language makes that first
    // initialisation safe when several threads arrive together. With no handlers in it, arrays get
    // the default alignment.
    static const std::shared_ptr<const Context> context = std::make_shared<const Context>(ArrayDiffHandlers());
    return context;
}

// MARK: - The algorithm

namespace {

/// An element's key for the default matching: its value, formatting aside.
struct PlainKey {
    // A bare integer that owns nothing. The keys are used only inside array(), while the element
    // lists they were read from are still held.
    std::uint64_t word;
    friend bool operator==(const PlainKey& a, const PlainKey& b) noexcept { return equalByValue(a.word, b.word); }
};

} // namespace
} // namespace quorvel

// Has to stand in namespace std and ahead of the first use of the hash, which is why the
// namespaces are closed above and opened again below. The hash must follow the same notion of
// value as operator==: if formatting entered it, equal keys could hash differently and go
// unmatched.
template <> struct std::hash<quorvel::PlainKey> {
    std::size_t operator()(const quorvel::PlainKey& key) const noexcept {
        return quorvel::detail::hashByValue(key.word);
    }
};

namespace quorvel {

namespace {

/// The record of a parallel array build: the first failure and the iterations that failed.
struct ConcurrentArrayErrorContext {
    // First in time, not by position: when elements 2 and 7 both fail, whichever thread takes the
    // lock first decides which exception the caller sees.
    std::exception_ptr firstError;
    std::vector<std::size_t> indices;
};

/// Element i is body(i); the calls run on several threads. The first failure is passed on.
template <class T, class Body> std::vector<T> concurrentArray(std::size_t count, Body&& body) {
    // Optional slots let T do without a default constructor and keep the results in index order,
    // however the iterations are scheduled.
    std::vector<std::optional<T>> results(count);
    Mutex<ConcurrentArrayErrorContext> errors(ConcurrentArrayErrorContext{});
    // Each slot is written by its own iteration only; the loop's end orders the writes before the reads below.
    parallelFor(BackgroundPool::parsing, count, [&](std::size_t i) {
        // Nothing thrown by the body leaves its iteration, so a failure is kept until the loop has
        // ended and is then raised on the calling thread.
        try {
            results[i].emplace(body(i));
        } catch (...) {
            errors.withLock([&](ConcurrentArrayErrorContext& context) {
                if (!context.firstError) {
                    context.firstError = std::current_exception();
                }
                context.indices.push_back(i);
            });
        }
    });
    // This must come before the slots are read: the slot of a failed iteration is empty, and
    // dereferencing it would be undefined behaviour.
    if (auto error = errors.withLock([](ConcurrentArrayErrorContext& context) { return context.firstError; })) {
        std::rethrow_exception(error);
    }
    std::vector<T> result;
    result.reserve(count);
    for (auto& slot : results) {
        result.push_back(std::move(*slot));
    }
    return result;
}

// Returns a new path and leaves the given one untouched. Siblings are built from the same parent
// path, possibly on several threads at once, so appending in place would corrupt it.
Diff::Path extended(const Diff::Path& path, Diff::PathComponent component) {
    Diff::Path result;
    result.reserve(path.size() + 1);
    result.insert(result.end(), path.begin(), path.end());
    result.push_back(std::move(component));
    return result;
}

/// True when `operations` align `n` source with `m` target elements completely, in forward order, with moves in
/// mutual pairs; a handler's answer is used only then.
bool isCompleteAlignment(const std::vector<UnifiedDifferenceOperation>& operations, std::size_t n, std::size_t m) {
    std::vector<std::int64_t> sourceUse(n, -2); // -2 unused, -1 used without move, else move partner
    std::vector<std::int64_t> targetUse(m, -2);
    // Starting at -1 lets index 0 pass the strictly ascending test below.
    std::int64_t lastSource = -1;
    std::int64_t lastTarget = -1;
    const auto inRange = [](std::int64_t index, std::size_t count) {
        return index >= 0 && static_cast<std::size_t>(index) < count;
    };
    // Example with n = m = 2: remove 0 moving to 1, maintain 1:0, insert 1 moved from 0. This
    // leaves sourceUse as {1, -1} and targetUse as {-1, 0}; source 0 and target 1 name each other
    // and no slot is unused, so the alignment is complete.
    for (const auto& operation : operations) {
        if (const auto* maintain = operation.asMaintain()) {
            // The range tests must come first, as the subscripts after them rely on short-circuit
            // evaluation to stay inside the vectors.
            if (!inRange(maintain->sourceIndex, n) || !inRange(maintain->targetIndex, m) ||
                sourceUse[maintain->sourceIndex] != -2 || targetUse[maintain->targetIndex] != -2 ||
                maintain->sourceIndex <= lastSource || maintain->targetIndex <= lastTarget) {
                return false;
            }
            sourceUse[maintain->sourceIndex] = -1;
            targetUse[maintain->targetIndex] = -1;
            lastSource = maintain->sourceIndex;
            lastTarget = maintain->targetIndex;
        } else if (const auto* remove = operation.asRemove()) {
            if (!inRange(remove->sourceIndex, n) || sourceUse[remove->sourceIndex] != -2 ||
                remove->sourceIndex <= lastSource) {
                return false;
            }
            // Only the range of the partner can be tested here, since its insertion may come later
            // in the list. Whether the two name each other is settled after the loop.
            if (remove->moveTargetIndex && !inRange(*remove->moveTargetIndex, m)) {
                return false;
            }
            sourceUse[remove->sourceIndex] = remove->moveTargetIndex.value_or(-1);
            lastSource = remove->sourceIndex;
        } else if (const auto* insert = operation.asInsert()) {
            if (!inRange(insert->targetIndex, m) || targetUse[insert->targetIndex] != -2 ||
                insert->targetIndex <= lastTarget) {
                return false;
            }
            if (insert->moveSourceIndex && !inRange(*insert->moveSourceIndex, n)) {
                return false;
            }
            targetUse[insert->targetIndex] = insert->moveSourceIndex.value_or(-1);
            lastTarget = insert->targetIndex;
        }
    }
    for (std::size_t s = 0; s < n; ++s) {
        // An index that no operation mentioned would make its element vanish from the difference
        // without a trace.
        if (sourceUse[s] == -2) {
            return false;
        }
        // A moved removal names an insertion that names it back (and was not maintained).
        if (sourceUse[s] >= 0 && targetUse[static_cast<std::size_t>(sourceUse[s])] != static_cast<std::int64_t>(s)) {
            return false;
        }
    }
    for (std::size_t t = 0; t < m; ++t) {
        if (targetUse[t] == -2) {
            return false;
        }
        // The check is needed in this direction as well: an insertion may claim to come from a
        // source element that was maintained or plainly removed. That element holds -1, which
        // equals no target index.
        if (targetUse[t] >= 0 && sourceUse[static_cast<std::size_t>(targetUse[t])] != static_cast<std::int64_t>(t)) {
            return false;
        }
    }
    return true;
}

// Builds the difference by recursion: pair handles two matched values, change picks the rule for
// their kind, and dictionary and array call pair again for their children. The object holds only a
// reference to the context and its methods are const, so several threads can work through the same
// instance.
class Differ {
public:
    explicit Differ(const Diff::Context& context) : context_(context) {}

    Diff diff(const Delta<PropertyList>& delta, const Diff::Path& path,
              const std::optional<Delta<PropertyList>>& parent) const {
        // With one side absent there is nothing to compare, so the whole value is deleted or added
        // and its children are not visited.
        if (!delta.isTransition()) {
            return delta.source() ? Diff::deleted(*delta.source()) : Diff::added(*delta.target());
        }
        return pair(*delta.source(), *delta.target(), path, parent);
    }

private:
    Diff pair(const PropertyList& source, const PropertyList& target, const Diff::Path& path,
              const std::optional<Delta<PropertyList>>& parent) const {
        // Values written alike are equal whatever rules the handlers apply: every handler aligns identical arrays
        // element by element.
        if (equalWithFormatting(Access::word(source), Access::word(target))) {
            return Diff::equal(Diff::EqualValue(source, target));
        }
        // An equal result from change means equal by value only, because values written alike have
        // already returned above. For abc against "abc" in quotes, change says equal and the last
        // line turns that into a replacement.
        auto difference = change(source, target, path, parent);
        // Equal by value but written differently (escapes, quoting, layout, key order): a change of its own, or
        // staging everything would not write the target's text, nor staging nothing the source's.
        return difference.isChange() ? difference : Diff::replacement(source, target);
    }

    /// The difference of two values that are not written alike; `equal` when they differ in formatting alone.
    Diff change(const PropertyList& source, const PropertyList& target, const Diff::Path& path,
                const std::optional<Delta<PropertyList>>& parent) const {
        const auto s = Access::word(source);
        const auto t = Access::word(target);
        const auto kind = source.kind();
        // Values of different kinds share no structure to descend into, so one replaces the other
        // whole.
        if (kind != target.kind()) {
            return Diff::replacement(source, target);
        }
        switch (kind) {
        case PropertyList::Kind::string:
            // The ASCII flag has to agree as well as the text; strings that differ in the flag
            // alone count as a replacement.
            if (stringIsASCII(s) == stringIsASCII(t) && stringOf(s) == stringOf(t)) {
                return Diff::equal(Diff::EqualValue(source, target));
            }
            return Diff::replacement(source, target);
        case PropertyList::Kind::data:
            if (std::ranges::equal(*source.asData(), *target.asData())) {
                return Diff::equal(Diff::EqualValue(source, target));
            }
            return Diff::replacement(source, target);
        case PropertyList::Kind::dictionary:
            // The entries compared below hold each key once, with its last value; every occurrence of a repeated
            // key is written back as read. A dictionary that repeats a key on either side is therefore one
            // change, so that a change in an overridden occurrence shows and each side can be written whole.
            if (repeatedEntryValues(blockOf(s)) || repeatedEntryValues(blockOf(t))) {
                return Diff::replacement(source, target);
            }
            return dictionary(source, target, path);
        case PropertyList::Kind::array:
            return array(source, target, path, parent);
        }
        return Diff::replacement(source, target);
    }

    Diff dictionary(const PropertyList& source, const PropertyList& target, const Diff::Path& path) const {
        // The children get this pair of dictionaries as their parent, and an array handler below
        // receives it together with the elements. The parent of the dictionary itself is not
        // needed here.
        const auto parent = std::optional<Delta<PropertyList>>(Delta<PropertyList>::transition(source, target));
        const auto sourceEntries = source.entries();
        const auto targetEntries = target.entries();
        // Above 32 entries the index is built once and serves each lookup in the loop over the
        // target's entries; smaller dictionaries are searched directly.
        std::optional<DictionaryIndex> sourceIndex;
        if (sourceEntries.size() > 32) {
            sourceIndex.emplace(blockOf(Access::word(source)));
        }
        // Returns a pointer into the source's own storage and not to a copy: keyOfValue below is
        // handed this pointer to get at the key as the source wrote it.
        auto findSource = [&](std::string_view key) -> const PropertyList* {
            if (sourceIndex) {
                const auto* word = sourceIndex->find(key);
                return word ? Access::values(word) : nullptr;
            }
            return source.find(key);
        };
        std::vector<std::pair<PropertyList::Key, Diff>> children;
        children.reserve(targetEntries.size() + sourceEntries.size());
        bool allEqual = true;
        std::size_t matched = 0;
        // Going through the target first puts kept and added keys in the target's order, with the
        // deleted keys appended afterwards.
        for (const auto& entry : targetEntries) {
            const auto* sourceValue = findSource(entry.key.text());
            // A kept key is written in the target's form in every version: a key written otherwise in the source
            // makes the dictionary one change, written whole from the side chosen.
            if (sourceValue &&
                !equalWithFormatting(Access::word(Access::keyOfValue(sourceValue)), Access::word(entry.key))) {
                return Diff::replacement(source, target);
            }
            // Counts the source entries that have a partner. Repeated keys were turned away in
            // change, so each source entry is counted at most once and the comparison with the
            // source's size below is exact.
            matched += sourceValue ? 1 : 0;
            Diff child = sourceValue ? pair(*sourceValue, entry.value, extended(path, entry.key.string()), parent)
                                     : Diff::added(entry.value);
            allEqual = allEqual && !child.isChange();
            children.emplace_back(entry.key, std::move(child));
        }
        // When each source key was matched, nothing can have been deleted and the second pass is
        // skipped. With source keys a, b, c and target keys b, d, one is matched out of three, so
        // the pass runs and appends a and c as deleted.
        if (matched < sourceEntries.size()) {
            std::optional<DictionaryIndex> targetIndex;
            if (targetEntries.size() > 32) {
                targetIndex.emplace(blockOf(Access::word(target)));
            }
            for (const auto& entry : sourceEntries) {
                const bool inTarget = targetIndex ? targetIndex->find(entry.key.text()) != nullptr
                                                  : target.find(entry.key.text()) != nullptr;
                if (!inTarget) {
                    children.emplace_back(entry.key, Diff::deleted(entry.value));
                    allEqual = false;
                }
            }
        }
        // The dictionaries can still be written differently, for example in key order or layout,
        // or pair would have returned earlier. It turns this result into a replacement.
        if (allEqual) {
            return Diff::equal(Diff::EqualValue(source, target));
        }
        std::vector<std::pair<PropertyList::Key, Diff::UpdateElement>> elements;
        elements.reserve(children.size());
        for (auto& [key, child] : children) {
            // Dictionary entries have no position to move from, so the move mark stays empty; the
            // path ends in the key.
            elements.emplace_back(key,
                                  Diff::UpdateElement{extended(path, key.string()), std::nullopt, std::move(child)});
        }
        return Diff::update(Diff::UpdatedValue::dictionary(
            std::move(elements),
            Delta<std::optional<std::vector<ByteString>>>::transition(source.order(), target.order()),
            Delta<PropertyList::DictionaryOptions>::transition(source.dictionaryOptions(), target.dictionaryOptions()),
            source.isPartial() || target.isPartial()));
    }

    Diff array(const PropertyList& source, const PropertyList& target, const Diff::Path& path,
               const std::optional<Delta<PropertyList>>& parent) const {
        const auto sourceElements = source.elements();
        const auto targetElements = target.elements();
        // Handlers are chosen by the path of the array, so the path handed down through the
        // recursion must be complete from the root for them to match.
        const auto handler = context_.arrayDiffHandlers().match(path);
        std::optional<std::vector<UnifiedDifferenceOperation>> operations;
        if (handler && handler->unifiedDifferenceProcessor) {
            // The handler receives the parent pair and not the arrays themselves, so it can
            // consult values next to the array. It may decline by returning nothing, which leads
            // to the default alignment.
            operations = handler->unifiedDifferenceProcessor(parent, sourceElements, targetElements);
            // An alignment that is not complete would read elements that are not there: fall back.
            if (operations && !isCompleteAlignment(*operations, sourceElements.size(), targetElements.size())) {
                operations.reset();
            }
        }
        if (!operations) {
            // The keys ignore formatting, so an element whose quoting alone changed is still
            // matched with its counterpart. pair then reports it in place as a replacement, where
            // otherwise it would show as a removal and an insertion.
            std::vector<PlainKey> sourceKeys;
            sourceKeys.reserve(sourceElements.size());
            for (const auto& element : sourceElements) {
                sourceKeys.push_back(PlainKey{Access::word(element)});
            }
            std::vector<PlainKey> targetKeys;
            targetKeys.reserve(targetElements.size());
            for (const auto& element : targetElements) {
                targetKeys.push_back(PlainKey{Access::word(element)});
            }
            operations = unifiedDifference(sourceKeys, targetKeys);
        }
        const auto arrays = std::optional<Delta<PropertyList>>(Delta<PropertyList>::transition(source, target));
        // May run on several threads at once, so it only reads what it captures. Operation i alone
        // determines element i.
        auto element = [&](std::size_t i) -> Diff::UpdateElement {
            const auto& operation = (*operations)[i];
            if (const auto* maintain = operation.asMaintain()) {
                auto childPath = extended(path, Index::shared(maintain->sourceIndex, maintain->targetIndex));
                auto child = pair(sourceElements[static_cast<std::size_t>(maintain->sourceIndex)],
                                  targetElements[static_cast<std::size_t>(maintain->targetIndex)], childPath, arrays);
                return {std::move(childPath), std::nullopt, std::move(child)};
            }
            if (const auto* remove = operation.asRemove()) {
                if (!remove->moveTargetIndex) {
                    return {extended(path, Index::source(remove->sourceIndex)), std::nullopt,
                            Diff::deleted(sourceElements[static_cast<std::size_t>(remove->sourceIndex)])};
                }
                // A moved element is recorded twice, at its removal and at its insertion, with the
                // same shared path and the same comparison; only the move mark differs. Moving
                // source 0 to target 1 gives path 0:1 with mark source here and 0:1 with mark
                // target further down.
                auto childPath = extended(path, Index::shared(remove->sourceIndex, *remove->moveTargetIndex));
                auto child =
                    pair(sourceElements[static_cast<std::size_t>(remove->sourceIndex)],
                         targetElements[static_cast<std::size_t>(*remove->moveTargetIndex)], childPath, arrays);
                return {std::move(childPath), DeltaSide::source, std::move(child)};
            }
            // Whatever is neither maintained nor removed is taken to be an insertion, so the
            // pointer is used without a check.
            const auto* insert = operation.asInsert();
            if (!insert->moveSourceIndex) {
                return {extended(path, Index::target(insert->targetIndex)), std::nullopt,
                        Diff::added(targetElements[static_cast<std::size_t>(insert->targetIndex)])};
            }
            auto childPath = extended(path, Index::shared(*insert->moveSourceIndex, insert->targetIndex));
            auto child = pair(sourceElements[static_cast<std::size_t>(*insert->moveSourceIndex)],
                              targetElements[static_cast<std::size_t>(insert->targetIndex)], childPath, arrays);
            return {std::move(childPath), DeltaSide::target, std::move(child)};
        };
        std::vector<Diff::UpdateElement> elements;
        // Both branches give the elements in the order of the operations; the handler's preference
        // affects only how the work is carried out.
        if (handler && handler->prefersConcurrentProcessing) {
            elements = concurrentArray<Diff::UpdateElement>(operations->size(), element);
        } else {
            elements.reserve(operations->size());
            for (std::size_t i = 0; i < operations->size(); ++i) {
                elements.push_back(element(i));
            }
        }
        const bool allEqual = std::ranges::all_of(elements, [](const Diff::UpdateElement& e) {
            // A moved element may have an equal difference, yet the order has changed, so the move
            // mark is tested separately. Each path was just extended by an index, so back() and
            // indexValue() are valid. For two empty arrays the test holds trivially, and pair then
            // reports the difference in writing as a replacement.
            return !e.move && !e.diff.isChange() && e.path.back().indexValue()->kind() == Index::Kind::shared;
        });
        if (allEqual) {
            return Diff::equal(Diff::EqualValue(source, target));
        }
        return Diff::update(Diff::UpdatedValue::array(
            std::move(elements),
            Delta<PropertyList::ArrayOptions>::transition(source.arrayOptions(), target.arrayOptions())));
    }

    // Held by reference, so the context must outlive the Differ. compute keeps to this by using a
    // temporary that is gone before it returns.
    const Diff::Context& context_;
};

} // namespace

Diff Diff::compute(const Delta<PropertyList>& delta, const Context& context) {
    // Starts at the root: the path is empty and there is no parent, so a handler for an array at
    // the top level receives nullopt in its place.
    return compute(delta, context, {}, std::nullopt);
}

Diff Diff::compute(const Delta<PropertyList>& delta, const Context& context, const Path& path,
                   const std::optional<Delta<PropertyList>>& parent) {
    // Path and parent let a caller start below the root and still have handlers matched as if the
    // whole document were being compared. Both must describe the place of the given values, as
    // neither is checked.
    return Differ(context).diff(delta, path, parent);
}

} // namespace quorvel

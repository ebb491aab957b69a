#pragma once

// One reader for plain values and for differences read at one side. PropertyListProtocol reads a plain value;
// PropertyListDifference reads a difference favouring a side (adopted by PropertyList::Diff here and by the diff
// items of the diff tree); resolve() turns a difference and a side into a plain reader.
//
//     auto reader = resolve(asDifference(diff), DeltaSide::target);
//     if (auto dictionary = reader->dictionaryValue()) {
//         if (auto name = dictionary->find("name")) {
//             std::optional<ByteString> text = name->stringValue();
//         }
//     }
//
// Readers are immutable views over immutable values: any thread may use them.

#include "plist/PropertyListDiff.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace quorvel {

class PropertyListProtocol;

/// Dictionary access of a plain reader.
class PropertyListDictionaryProtocol {
public:
    virtual ~PropertyListDictionaryProtocol() = default;
    /// The value under the key (found by its text); nothing when absent.
    virtual std::shared_ptr<const PropertyListProtocol> find(const ByteString& key) const = 0;
};

/// Reads of a plain value; each answers nothing when the value is of another kind.
class PropertyListProtocol {
public:
    virtual ~PropertyListProtocol() = default;
    virtual std::optional<ByteString> stringValue() const = 0;
    virtual std::optional<std::vector<std::uint8_t>> dataValue() const = 0;
    virtual std::optional<std::vector<std::shared_ptr<const PropertyListProtocol>>> arrayElements() const = 0;
    virtual std::shared_ptr<const PropertyListDictionaryProtocol> dictionaryValue() const = 0;
};

class PropertyListDifference;

/// Dictionary access of a difference.
class PropertyListDifferenceDictionaryProtocol {
public:
    virtual ~PropertyListDifferenceDictionaryProtocol() = default;
    /// The difference stored under the key; nothing when absent.
    virtual std::shared_ptr<const PropertyListDifference> find(const ByteString& key, DeltaSide favoring) const = 0;
};

/// Reads of a difference favouring one side.
class PropertyListDifference {
public:
    virtual ~PropertyListDifference() = default;
    virtual std::optional<ByteString> stringValue(DeltaSide favoring) const = 0;
    virtual std::optional<std::vector<std::uint8_t>> dataValue(DeltaSide favoring) const = 0;
    virtual std::optional<std::vector<std::shared_ptr<const PropertyListDifference>>>
    arrayElements(DeltaSide favoring) const = 0;
    virtual std::shared_ptr<const PropertyListDifferenceDictionaryProtocol>
    dictionaryValue(DeltaSide favoring) const = 0;
};

/// A plain value as a reader (its dictionary view finds keys by text, whatever their quoting).
std::shared_ptr<const PropertyListProtocol> asProtocol(PropertyList value);
/// A difference as a reader of either side (the table of PropertyList::Diff's side reads).
std::shared_ptr<const PropertyListDifference> asDifference(PropertyList::Diff diff);
/// The difference read at `side` as a plain value; every nested read passes the side on.
std::shared_ptr<const PropertyListProtocol> resolve(std::shared_ptr<const PropertyListDifference> difference,
                                                    DeltaSide side);

} // namespace quorvel

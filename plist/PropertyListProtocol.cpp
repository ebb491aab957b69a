/*
 * Adapts plain values and differences to the reader interfaces. A plain value gets one adapter
 * that serves as both reader and dictionary view, and a difference gets another that takes the
 * side with each read. Resolving wraps a difference reader together with a fixed side, so callers
 * can read it like a plain value. Nested reads build new reader objects, and an absent or
 * wrong-kind value comes back as an empty optional or a null pointer.
 */
#include "plist/PropertyListProtocol.hpp"

namespace quorvel {

namespace {

// Both roles share one class because a dictionary view needs nothing beyond the value itself;
// dictionaryValue() hands out a second reader over the same value, and only after checking the
// kind.
class PlainReader final : public PropertyListProtocol, public PropertyListDictionaryProtocol {
public:
    explicit PlainReader(PropertyList value) : value_(std::move(value)) {}

    std::optional<ByteString> stringValue() const override { return value_.asString(); }
    std::optional<std::vector<std::uint8_t>> dataValue() const override { return value_.dataValue(); }
    std::optional<std::vector<std::shared_ptr<const PropertyListProtocol>>> arrayElements() const override {
        // An empty array passes this check and gives an empty list, which callers can tell apart
        // from the nothing returned for another kind.
        if (!value_.isArray()) {
            return std::nullopt;
        }
        std::vector<std::shared_ptr<const PropertyListProtocol>> result;
        for (const auto& element : value_.elements()) {
            result.push_back(std::make_shared<PlainReader>(element));
        }
        return result;
    }
    std::shared_ptr<const PropertyListDictionaryProtocol> dictionaryValue() const override {
        if (!value_.isDictionary()) {
            return nullptr;
        }
        return std::make_shared<PlainReader>(value_);
    }
    std::shared_ptr<const PropertyListProtocol> find(const ByteString& key) const override {
        const auto* value = value_.find(key);
        // The new reader holds its own PropertyList, so it does not depend on the pointer that the
        // lookup returned.
        return value ? std::make_shared<PlainReader>(*value) : nullptr;
    }

private:
    PropertyList value_;
};

// Works in two modes. As a value reader it takes the side from each call and its find() answers
// null; as a dictionary view, made only by dictionaryValue(), it looks keys up at the side stored
// in side_.
class DiffReader final : public PropertyListDifference, public PropertyListDifferenceDictionaryProtocol {
public:
    explicit DiffReader(PropertyList::Diff diff, bool readsDictionary = false, DeltaSide side = DeltaSide::target)
        : diff_(std::move(diff)), readsDictionary_(readsDictionary), side_(side) {}

    std::optional<ByteString> stringValue(DeltaSide favoring) const override { return diff_.stringValue(favoring); }
    std::optional<std::vector<std::uint8_t>> dataValue(DeltaSide favoring) const override {
        return diff_.dataValue(favoring);
    }
    std::optional<std::vector<std::shared_ptr<const PropertyListDifference>>>
    arrayElements(DeltaSide favoring) const override {
        auto elements = diff_.arrayElements(favoring);
        if (!elements) {
            return std::nullopt;
        }
        std::vector<std::shared_ptr<const PropertyListDifference>> result;
        result.reserve(elements->size());
        for (auto& element : *elements) {
            // Elements start in value mode with the default side, which has no effect there
            // because each read names its own side.
            result.push_back(std::make_shared<DiffReader>(std::move(element)));
        }
        return result;
    }
    std::shared_ptr<const PropertyListDifferenceDictionaryProtocol> dictionaryValue(DeltaSide favoring) const override {
        // This check is what lets find() dereference the same read without testing it again: the
        // view keeps the same difference and the same side.
        if (!diff_.dictionaryValue(favoring)) {
            return nullptr;
        }
        return std::make_shared<DiffReader>(diff_, true, favoring);
    }
    // The side argument is not read. A view obtained with dictionaryValue(source) looks up at
    // source whatever side is passed here; ResolvedDictionary passes the same side to both calls.
    std::shared_ptr<const PropertyListDifference> find(const ByteString& key, DeltaSide) const override {
        if (!readsDictionary_) {
            return nullptr;
        }
        auto child = (*diff_.dictionaryValue(side_))[key.value()];
        return child ? std::make_shared<DiffReader>(std::move(*child)) : nullptr;
    }

private:
    PropertyList::Diff diff_;
    bool readsDictionary_;
    DeltaSide side_;
};

class ResolvedDictionary final : public PropertyListDictionaryProtocol {
public:
    ResolvedDictionary(std::shared_ptr<const PropertyListDifferenceDictionaryProtocol> difference, DeltaSide side)
        : difference_(std::move(difference)), side_(side) {}
    std::shared_ptr<const PropertyListProtocol> find(const ByteString& key) const override {
        auto child = difference_->find(key, side_);
        // An absent key has to stay null here, since a ResolvedDifference around a null pointer
        // would look like a present value and then dereference null on its first read.
        return child ? resolve(std::move(child), side_) : nullptr;
    }

private:
    std::shared_ptr<const PropertyListDifferenceDictionaryProtocol> difference_;
    DeltaSide side_;
};

class ResolvedDifference final : public PropertyListProtocol {
public:
    ResolvedDifference(std::shared_ptr<const PropertyListDifference> difference, DeltaSide side)
        : difference_(std::move(difference)), side_(side) {}

    std::optional<ByteString> stringValue() const override { return difference_->stringValue(side_); }
    std::optional<std::vector<std::uint8_t>> dataValue() const override { return difference_->dataValue(side_); }
    std::optional<std::vector<std::shared_ptr<const PropertyListProtocol>>> arrayElements() const override {
        auto elements = difference_->arrayElements(side_);
        if (!elements) {
            return std::nullopt;
        }
        std::vector<std::shared_ptr<const PropertyListProtocol>> result;
        result.reserve(elements->size());
        for (auto& element : *elements) {
            // Wrapping each element again carries the side down, so a string inside a nested array
            // is read at the side chosen at the top.
            result.push_back(resolve(std::move(element), side_));
        }
        return result;
    }
    std::shared_ptr<const PropertyListDictionaryProtocol> dictionaryValue() const override {
        auto dictionary = difference_->dictionaryValue(side_);
        return dictionary ? std::make_shared<ResolvedDictionary>(std::move(dictionary), side_) : nullptr;
    }

private:
    std::shared_ptr<const PropertyListDifference> difference_;
    DeltaSide side_;
};

} // namespace

std::shared_ptr<const PropertyListProtocol> asProtocol(PropertyList value) {
    return std::make_shared<PlainReader>(std::move(value));
}

std::shared_ptr<const PropertyListDifference> asDifference(PropertyList::Diff diff) {
    return std::make_shared<DiffReader>(std::move(diff));
}

// The difference must not be null, because the reads use it unchecked. The returned reader shares
// ownership of it, so the caller may drop its own pointer.
std::shared_ptr<const PropertyListProtocol> resolve(std::shared_ptr<const PropertyListDifference> difference,
                                                    DeltaSide side) {
    return std::make_shared<ResolvedDifference>(std::move(difference), side);
}

} // namespace quorvel

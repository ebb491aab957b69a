// Writing a diff item tree back as property-list text in the source, target, staged or unstaged version.

#include <algorithm>
#include <cassert>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "diff-tree/DiffItem.hpp"
#include "diff-tree/MainThread.hpp"
#include "foundation/BackgroundWork.hpp"
#include "foundation/ParallelFor.hpp"
#include "foundation/PrefaultedAllocator.hpp"

namespace quorvel {

namespace {

using PendingValue = DiffItem::PropertyListWriteBuffer::PendingValue;

/// Pending values encoded in runs of consecutive values, each run into one text, side by side on the parsing pool.
class PendingValueEncoding {
public:
    PendingValueEncoding(std::span<const PendingValue> values, std::size_t runLength)
        : values_(values), runLength_(runLength), texts_((values.size() + runLength - 1) / runLength),
          ends_(values.size()) {}

    /// Encodes every run; returns when all have finished, rethrowing an encoding's error.
    void run() {
        // The caller takes part, so a write from a pool thread cannot wait for itself.
        parallelFor(BackgroundPool::parsing, texts_.size(), [this](std::size_t run) {
            const auto end = std::min(values_.size(), (run + 1) * runLength_);
            for (auto at = run * runLength_; at < end; ++at) {
                values_[at].value->encode(texts_[run]);
                ends_[at] = texts_[run].size();
            }
        });
    }

    std::size_t textSize() const {
        std::size_t size = 0;
        for (const auto& text : texts_) {
            size += text.size();
        }
        return size;
    }

    /// The text of one value.
    std::string_view text(std::size_t at) const {
        const auto run = at / runLength_;
        const auto begin = at % runLength_ == 0 ? 0 : ends_[at - 1];
        return std::string_view(texts_[run]).substr(begin, ends_[at] - begin);
    }

private:
    std::span<const PendingValue> values_;
    std::size_t runLength_;
    // Each run's text and ends are written by the thread that claimed it, read once all runs have finished.
    std::vector<std::string> texts_;
    std::vector<std::size_t> ends_;
};

/// The text with each pending value's text inserted at its offset, with room for `extra` more bytes.
std::string insertingPendingValues(std::string_view skeleton, std::span<const PendingValue> values, std::size_t extra) {
    // Several runs per thread, so that threads done early take over the rest of a large font; a few values (one
    // glyph's) are encoded here, as waking threads would cost more than they save.
    constexpr std::size_t fewValues = 16;
    const std::size_t runs = values.size() < fewValues ? 1 : std::min(values.size(), 4 * usableCores());
    PendingValueEncoding encoding(values, (values.size() + runs - 1) / runs);
    encoding.run();
    std::string result;
    result.reserve(skeleton.size() + encoding.textSize() + extra);
    if (result.capacity() >= detail::prefaultedBlockSize) {
        detail::prefault(result.data(), result.capacity()); // one call, not a fault per page of a font's text
    }
    std::size_t copied = 0;
    for (std::size_t at = 0; at < values.size(); ++at) {
        result.append(skeleton.substr(copied, values[at].offset - copied));
        copied = values[at].offset;
        result.append(encoding.text(at));
    }
    result.append(skeleton.substr(copied));
    return result;
}

} // namespace

std::string DiffItem::openStepPropertyList(CodingRepresentation representation, OpenStepWriteOptions options) const {
    assert(MainThread::isCurrent());
    const bool replacesSource =
        representation == CodingRepresentation::source || representation == CodingRepresentation::staged;
    PropertyListWriteBuffer buffer{options, {}, replacesSource ? DeltaSide::source : DeltaSide::target};
    // Unchanged values make up most of a font's text: they are encoded apart, side by side, and put in place.
    std::vector<PropertyListWriteBuffer::PendingValue> pending;
    if (!options.contains(OpenStepWriteOptions::encodeOnCallingThread) && usableCores() > 1) {
        buffer.pendingValues = &pending;
    }
    writeOpenStepPropertyList(buffer, representation);
    if (!pending.empty()) {
        buffer.contents = insertingPendingValues(buffer.contents, pending, 1);
    }
    if (options.contains(OpenStepWriteOptions::includeTerminatingLineFeed)) {
        buffer.contents += '\n';
    }
    return std::move(buffer.contents);
}

std::string DiffItem::openStepPropertyList(CodingRepresentation representation) const {
    return openStepPropertyList(representation, OpenStepWriteOptions{});
}

DiffItem::CodingRepresentation DiffItem::resolveRepresentation(CodingRepresentation representation) const noexcept {
    if (!isStaged_) {
        return representation;
    }
    switch (representation) {
    case CodingRepresentation::staged:
        return CodingRepresentation::target;
    case CodingRepresentation::unstaged:
        return CodingRepresentation::source;
    default:
        return representation;
    }
}

DiffItem::KeptTexts DiffItem::KeptTexts::of(const PropertyList& source, const PropertyList& target) {
    return {source.keptText().empty() ? PropertyList() : source, target.keptText().empty() ? PropertyList() : target};
}

bool DiffItem::writeAsRead(PropertyListWriteBuffer& buffer) const {
    // A value on one side only is written whole whenever it is written at all.
    const bool oneSided = (status_ == Status::added || status_ == Status::deleted) && !moveSide_;
    if (!readValues_ || (isChange() && !oneSided)) {
        return false;
    }
    const auto& value = buffer.unchangedSide == DeltaSide::source ? readValues_->first : readValues_->second;
    if (buffer.pendingValues) {
        buffer.pendingValues->push_back({buffer.contents.size(), &value});
    } else {
        value.encode(buffer.contents);
    }
    return true;
}

DeltaSide DiffItem::codingSide(CodingRepresentation representation) const noexcept {
    switch (representation) {
    case CodingRepresentation::source:
        return DeltaSide::source;
    case CodingRepresentation::target:
        return DeltaSide::target;
    case CodingRepresentation::staged:
        return isStaged_ ? DeltaSide::target : DeltaSide::source;
    case CodingRepresentation::unstaged:
        return isStaged_ ? DeltaSide::source : DeltaSide::target;
    }
    return DeltaSide::source;
}

bool DiffItem::isCoding(CodingRepresentation representation) const noexcept {
    const bool staged = isStaged_;
    if (moveSide_) {
        // A moved half stands where the staged move puts it; the halves agree on the move's state, and the
        // changes inside are written by their own states.
        const bool atNewPosition = *moveSide_ == DeltaSide::target;
        const bool moved = moveStaged_;
        switch (representation) {
        case CodingRepresentation::source:
            return !atNewPosition;
        case CodingRepresentation::target:
            return atNewPosition;
        case CodingRepresentation::staged:
            return atNewPosition ? moved && status_ != Status::deleted : !moved && status_ != Status::added;
        case CodingRepresentation::unstaged:
            return atNewPosition ? !moved && status_ != Status::added : moved && status_ != Status::deleted;
        }
        return false;
    }
    switch (status_) {
    case Status::equal:
    case Status::modified:
        return true;
    case Status::added:
        switch (representation) {
        case CodingRepresentation::source:
            return false;
        case CodingRepresentation::target:
            return true;
        case CodingRepresentation::staged:
            return staged;
        case CodingRepresentation::unstaged:
            return !staged;
        }
        return false;
    case Status::deleted:
        switch (representation) {
        case CodingRepresentation::source:
            return true;
        case CodingRepresentation::target:
            return false;
        case CodingRepresentation::staged:
            return !staged;
        case CodingRepresentation::unstaged:
            return staged;
        }
        return false;
    }
    return false;
}

} // namespace quorvel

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

/// The text with each pending value's text inserted at its offset, with room for `extra` more bytes. The values are
/// encoded side by side on the parsing pool, in runs of consecutive values, twice: once for their sizes, then into
/// the text at their places, so that the text is made once at its size. Texts of their own, grown by doubling and
/// copied into it, cost more fresh memory than the font's text itself, which a first staging in a process pays
/// for page by page.
std::string insertingPendingValues(std::string_view skeleton, std::span<const PendingValue> values, std::size_t extra) {
    // Several runs per thread, so that threads done early take over the rest of a large font; a few values (one
    // glyph's) are encoded here, as waking threads would cost more than they save.
    constexpr std::size_t fewValues = 16;
    const std::size_t runs = values.size() < fewValues ? 1 : std::min(values.size(), 4 * usableCores());
    const std::size_t runLength = (values.size() + runs - 1) / runs;
    // Each value's text is made in a buffer of its run's own, which stays as large as one value's text.
    const auto eachRun = [&](const auto& withText) {
        // The caller takes part, so a write from a pool thread cannot wait for itself.
        parallelFor(BackgroundPool::parsing, (values.size() + runLength - 1) / runLength, [&](std::size_t run) {
            std::string text;
            const auto end = std::min(values.size(), (run + 1) * runLength);
            for (auto at = run * runLength; at < end; ++at) {
                text.clear();
                values[at].value->encode(text);
                withText(at, text);
            }
        });
    };
    // The bytes of the values before each one place its text and the skeleton piece before it.
    std::vector<std::size_t> before(values.size() + 1);
    eachRun([&](std::size_t at, const std::string& text) { before[at + 1] = text.size(); });
    for (std::size_t at = 0; at < values.size(); ++at) {
        before[at + 1] += before[at];
    }
    std::string result;
    result.reserve(skeleton.size() + before.back() + extra);
    if (result.capacity() >= detail::prefaultedBlockSize) {
        detail::prefault(result.data(), result.capacity()); // one call, not a fault per page of a font's text
    }
    result.resize(skeleton.size() + before.back());
    eachRun([&](std::size_t at, const std::string& text) {
        const std::size_t from = at == 0 ? 0 : values[at - 1].offset;
        const std::size_t to = values[at].offset;
        assert(text.size() == before[at + 1] - before[at]);
        skeleton.copy(result.data() + from + before[at], to - from, from);
        text.copy(result.data() + to + before[at], text.size());
    });
    const std::size_t last = values.empty() ? 0 : values.back().offset;
    skeleton.copy(result.data() + last + before.back(), skeleton.size() - last, last);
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

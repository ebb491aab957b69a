// Writing a diff item tree back as property-list text in the source, target, staged or unstaged version.

#include <cassert>

#include "diff-tree/DiffItem.hpp"
#include "diff-tree/MainThread.hpp"

namespace quorvel {

std::string DiffItem::openStepPropertyList(CodingRepresentation representation, OpenStepWriteOptions options) const {
    assert(MainThread::isCurrent());
    const bool replacesSource =
        representation == CodingRepresentation::source || representation == CodingRepresentation::staged;
    PropertyListWriteBuffer buffer{options, {}, replacesSource ? DeltaSide::source : DeltaSide::target};
    writeOpenStepPropertyList(buffer, representation);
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
    value.encode(buffer.contents);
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

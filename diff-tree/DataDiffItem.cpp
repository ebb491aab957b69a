/*
 * Holds the bytes of a data value for both sides and picks between them by status or by the side
 * being written. Writing prefers the text kept from the source and falls back to encoding the
 * bytes.
 */
#include "diff-tree/DataDiffItem.hpp"

#include "diff-tree/WriterPieces.hpp"

namespace quorvel {

DataDiffItem::DataDiffItem(Token, Status status, ItemPath path, Bytes source, Bytes target, KeptTexts keptTexts)
    : DiffItem(status, std::move(path)), source_(std::move(source)), target_(std::move(target)),
      keptTexts_(std::move(keptTexts)) {}

std::shared_ptr<DataDiffItem> DataDiffItem::make(Status status, ItemPath path, Bytes source, Bytes target,
                                                 KeptTexts keptTexts) {
    return std::make_shared<DataDiffItem>(Token{}, status, std::move(path), std::move(source), std::move(target),
                                          std::move(keptTexts));
}

std::shared_ptr<DiffItem> DataDiffItem::create(Status status, ItemPath path, Bytes source, Bytes target,
                                               KeptTexts keptTexts, const Context& context) {
    return context.map(make(status, std::move(path), std::move(source), std::move(target), std::move(keptTexts)));
}

// GCC 12 reports the empty side of a one-sided delta of vectors as maybe uninitialised; it never is read.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// An added or deleted value gives a one-sided delta; any other status gives both sides, even when
// the bytes are equal.
Delta<DataDiffItem::Bytes> DataDiffItem::delta() const {
    switch (status()) {
    case Status::deleted:
        return Delta<Bytes>::source(source_);
    case Status::added:
        return Delta<Bytes>::target(target_);
    default:
        return Delta<Bytes>::transition(source_, target_);
    }
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

std::string DataDiffItem::debugDescription(bool fullPath) const {
    auto text = baseDebugLine(fullPath);
    // Compares the bytes, not the status: equal values of 4 bytes read [[#4]], while a change from
    // 4 to 6 bytes reads [#4] [#6].
    if (source_ == target_) {
        text += " DATA [[#" + std::to_string(target_.size()) + "]]";
    } else {
        text += " DATA [#" + std::to_string(source_.size()) + "] [#" + std::to_string(target_.size()) + "]";
    }
    return text;
}

void DataDiffItem::writeOpenStepPropertyList(PropertyListWriteBuffer& buffer,
                                             CodingRepresentation representation) const {
    const auto side = writingSide(buffer, representation);
    // An empty kept text counts as none, so the bytes are encoded instead. Kept text is appended
    // as it stands, without a check against the bytes.
    if (const auto kept = keptTexts_.text(side); !kept.empty()) {
        buffer.contents += kept;
        return;
    }
    detail::appendData(buffer.contents, value(side));
}

} // namespace quorvel

/*
 * Holds a string's text, writing options and kept source text for both sides, and turns them into
 * a delta, a debug line or output. Writing settles on one side first and takes everything from it.
 * Text kept from the source wins over text formed anew from the options.
 */
#include "diff-tree/StringDiffItem.hpp"

#include "diff-tree/WriterPieces.hpp"

namespace quorvel {

StringDiffItem::StringDiffItem(Token, Status status, ItemPath path, ByteString source, ByteString target,
                               Delta<Options> options, KeptTexts keptTexts)
    : DiffItem(status, std::move(path)), source_(std::move(source)), target_(std::move(target)),
      options_(std::move(options)), keptTexts_(std::move(keptTexts)) {}

std::shared_ptr<StringDiffItem> StringDiffItem::make(Status status, ItemPath path, ByteString source, ByteString target,
                                                     Delta<Options> options, KeptTexts keptTexts) {
    return std::make_shared<StringDiffItem>(Token{}, status, std::move(path), std::move(source), std::move(target),
                                            std::move(options), std::move(keptTexts));
}

// Returns the general item type because the context may put another item in the string's place.
std::shared_ptr<DiffItem> StringDiffItem::create(Status status, ItemPath path, ByteString source, ByteString target,
                                                 Delta<Options> options, KeptTexts keptTexts, const Context& context) {
    return context.map(
        make(status, std::move(path), std::move(source), std::move(target), std::move(options), std::move(keptTexts)));
}

// GCC 12 reports the empty side of a one-sided delta as maybe uninitialised; it never is read.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// A deleted string gives just its source and an added one just its target; every other status,
// equal included, gives both.
Delta<ByteString> StringDiffItem::delta() const {
    switch (status()) {
    case Status::deleted:
        return Delta<ByteString>::source(source_);
    case Status::added:
        return Delta<ByteString>::target(target_);
    default:
        return Delta<ByteString>::transition(source_, target_);
    }
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

std::string StringDiffItem::debugDescription(bool fullPath) const {
    auto text = baseDebugLine(fullPath);
    // Only the text is compared, so a string whose options alone differ prints once, as [[Foo]],
    // while a change from Foo to Bar prints as [Foo] [Bar].
    if (source_ == target_) {
        text += " STRING [[";
        text += target_.value();
        text += "]]";
    } else {
        text += " STRING [";
        text += source_.value();
        text += "] [";
        text += target_.value();
        text += "]";
    }
    return text;
}

void StringDiffItem::writeOpenStepPropertyList(PropertyListWriteBuffer& buffer,
                                               CodingRepresentation representation) const {
    // The buffer takes part in choosing the side, unlike in value(representation), which goes by
    // this item's own staging state. Kept text, value and options must all use this one side, or
    // the output would mix versions.
    const auto side = writingSide(buffer, representation);
    // An empty kept text counts as none, and the string is then written from its value and
    // options.
    if (const auto kept = keptTexts_.text(side); !kept.empty()) {
        buffer.contents += kept;
        return;
    }
    detail::appendString(buffer.contents, value(side), options_.resolve(side));
}

} // namespace quorvel

// The structural diff and the diff item tree. The input is two property-list texts split at the first NUL; the
// byte after a second NUL, when present, picks the array handlers (none, font, glyph, layer) and the bytes after
// it pick items to stage. Oracle: with nothing staged the staged text is the source's and the unstaged text the
// target's; with everything staged the other way round; every text written (source, target, staged, unstaged,
// of the root and of each changed item) parses.

#include "diff-tree/DiffItem.hpp"
#include "fuzz/FuzzSupport.hpp"
#include "glyphs-format/ArrayDiffHandlers.hpp"
#include "plist/PropertyList.hpp"
#include "plist/PropertyListDiff.hpp"

using quorvel::ArrayDiffHandlers;
using quorvel::Delta;
using quorvel::DiffItem;
using quorvel::PropertyList;
using Rep = DiffItem::CodingRepresentation;

namespace {

const PropertyList::Diff::Context& contextFor(unsigned char choice) {
    static const PropertyList::Diff::Context font(ArrayDiffHandlers::font());
    static const PropertyList::Diff::Context glyph(ArrayDiffHandlers::glyph());
    static const PropertyList::Diff::Context layer(ArrayDiffHandlers::layer());
    switch (choice % 4) {
    case 1:
        return font;
    case 2:
        return glyph;
    case 3:
        return layer;
    default:
        return *PropertyList::Diff::Context::empty();
    }
}

void checkParses(const std::string& text, const char* what) {
    if (text.empty()) {
        return; // an item absent from this version writes nothing
    }
    try {
        (void)PropertyList::decode(text);
    } catch (const PropertyList::DecodingError&) {
        std::fprintf(stderr, "%s:\n%s\n", what, text.c_str());
        QUORVEL_FUZZ_CHECK(false, "a written text does not parse");
    }
}

void collect(const std::shared_ptr<DiffItem>& item, std::vector<std::shared_ptr<DiffItem>>& into) {
    into.push_back(item);
    for (const auto& child : item->changedChildItems()) {
        collect(child, into);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto pieces = quorvel::fuzz::splitAtNul(quorvel::fuzz::text(data, size), 3);
    if (pieces.size() < 2) {
        return 0;
    }
    PropertyList source;
    PropertyList target;
    try {
        source = PropertyList::decode(pieces[0]);
        target = PropertyList::decode(pieces[1]);
    } catch (const PropertyList::DecodingError&) {
        return 0;
    }
    const std::string_view tail = pieces.size() > 2 ? pieces[2] : std::string_view();
    const auto& context = contextFor(tail.empty() ? 0 : static_cast<unsigned char>(tail[0]));
    const auto sourceText = source.encoded();
    const auto targetText = target.encoded();

    const auto diff = PropertyList::Diff::compute(Delta<PropertyList>::transition(source, target), context);
    auto root = DiffItem::create(diff);
    QUORVEL_FUZZ_CHECK(root->openStepPropertyList(Rep::source) == sourceText, "the source text changed");
    QUORVEL_FUZZ_CHECK(root->openStepPropertyList(Rep::target) == targetText, "the target text changed");
    QUORVEL_FUZZ_CHECK(root->openStepPropertyList(Rep::staged) == sourceText, "nothing staged is not the source");
    QUORVEL_FUZZ_CHECK(root->openStepPropertyList(Rep::unstaged) == targetText, "unstaged is not the target");

    std::vector<std::shared_ptr<DiffItem>> items;
    collect(root, items);
    // A person picks a handful of changes: thousands of picks on a long outline (each updates the states of the
    // items above it) only made runs slow enough to count as hangs.
    constexpr std::size_t maximumPicks = 256;
    for (std::size_t i = 1; i < tail.size() && i <= maximumPicks && !items.empty(); ++i) {
        const auto choice = static_cast<unsigned char>(tail[i]);
        items[choice % items.size()]->updateStagingState((choice & 0x80) == 0);
    }
    for (const auto& item : items) {
        for (const auto rep : {Rep::source, Rep::target, Rep::staged, Rep::unstaged}) {
            checkParses(item->openStepPropertyList(rep), "an item's text");
        }
    }

    root->updateStagingState(true);
    QUORVEL_FUZZ_CHECK(root->openStepPropertyList(Rep::staged) == targetText, "everything staged is not the target");
    QUORVEL_FUZZ_CHECK(root->openStepPropertyList(Rep::unstaged) == sourceText, "nothing unstaged is not the source");
    root->updateStagingState(false);
    QUORVEL_FUZZ_CHECK(root->openStepPropertyList(Rep::staged) == sourceText, "unstaging all is not the source");
    QUORVEL_FUZZ_CHECK(root->openStepPropertyList(Rep::unstaged) == targetText, "unstaging all is not the target");
    return 0;
}

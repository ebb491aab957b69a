// Qt defines `slots` and `emit` as nothing and `signals` as `public`; a translation unit that includes a Qt header
// first must still read the engine's headers as written. This one defines the three words the same way before
// including every header of the engine layers, so a name that is one of them fails to build here; the test checks
// that the list below still names every header of those layers.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

// NOLINTBEGIN
#define slots
// The macros come after the gtest and standard includes above and before the engine's. A member
// declared as void emit() would now read void (), and a variable named signals would become the
// keyword public; neither compiles.
#define signals public
#define emit
// NOLINTEND

#include "diff-tree/ArrayDiffItem.hpp"
#include "diff-tree/CompoundDiffItem.hpp"
#include "diff-tree/DataDiffItem.hpp"
#include "diff-tree/DictionaryDiffItem.hpp"
#include "diff-tree/DiffItem.hpp"
#include "diff-tree/DiffTreeBuilder.hpp"
#include "diff-tree/ItemPath.hpp"
#include "diff-tree/KeyValuePairDiffItem.hpp"
#include "diff-tree/MainThread.hpp"
#include "diff-tree/RootReplacementDiffItem.hpp"
#include "diff-tree/StagingWalks.hpp"
#include "diff-tree/StringDiffItem.hpp"
#include "diff-tree/TransformedDiffItem.hpp"
#include "diff-tree/UnchangedDiffItem.hpp"
#include "diff-tree/WillChangeSignal.hpp"
#include "diff-tree/WriterPieces.hpp"
#include "foundation/AbsoluteFilePath.hpp"
#include "foundation/AsyncCache.hpp"
#include "foundation/BackgroundWork.hpp"
#include "foundation/Cache.hpp"
#include "foundation/CachePort.hpp"
#include "foundation/CancellationError.hpp"
#include "foundation/CheckedConversion.hpp"
#include "foundation/ContiguousArray.hpp"
#include "foundation/DebugText.hpp"
#include "foundation/DecodingError.hpp"
#include "foundation/DefaultInitialisingConstruction.hpp"
#include "foundation/Delta.hpp"
#include "foundation/DeltaAsyncMap.hpp"
#include "foundation/DeltaCoding.hpp"
#include "foundation/DeltaSide.hpp"
#include "foundation/DifferenceAlignment.hpp"
#include "foundation/DifferenceOptions.hpp"
#include "foundation/Digest.hpp"
#include "foundation/FilePath.hpp"
#include "foundation/FilePathCompareOptions.hpp"
#include "foundation/FilePathProtocol.hpp"
#include "foundation/HashCombine.hpp"
#include "foundation/HashedLogValue.hpp"
#include "foundation/Hook.hpp"
#include "foundation/HugePageAllocator.hpp"
#include "foundation/HugePageMemory.hpp"
#include "foundation/Immutable.hpp"
#include "foundation/JSONInteger.hpp"
#include "foundation/LineBreaks.hpp"
#include "foundation/Mutex.hpp"
#include "foundation/NumberText.hpp"
#include "foundation/ParallelFor.hpp"
#include "foundation/Parser.hpp"
#include "foundation/PathMapping.hpp"
#include "foundation/Precondition.hpp"
#include "foundation/PrefaultedAllocator.hpp"
#include "foundation/ProcessMemory.hpp"
#include "foundation/RegularFile.hpp"
#include "foundation/RelativeFilePath.hpp"
#include "foundation/TaggedCache.hpp"
#include "foundation/ThreadHandOver.hpp"
#include "foundation/UFOLayerContents.hpp"
#include "foundation/UFOMetaInfo.hpp"
#include "foundation/Unicode.hpp"
#include "foundation/UnifiedDifference.hpp"
#include "foundation/UnifiedDifferenceOperation.hpp"
#include "foundation/ValidatingCache.hpp"
#include "foundation/WellKnownFileType.hpp"
#include "foundation/WorkPool.hpp"
#include "foundation/XMLPropertyList.hpp"
#include "glyphs-format/ArrayDiffHandlers.hpp"
#include "glyphs-format/DiffUserInfo.hpp"
#include "glyphs-format/DisplayKeyNames.hpp"
#include "glyphs-format/DisplayMetricNames.hpp"
#include "glyphs-format/DisplayNameTables.hpp"
#include "glyphs-format/DisplayNameTransformers.hpp"
#include "glyphs-format/FontInfoSummary.hpp"
#include "glyphs-format/NumberText.hpp"
#include "glyphs-format/PropertyListDiffPathComponentDisplayName.hpp"
#include "glyphs-format/StringTable.hpp"
#include "plist/Access.hpp"
#include "plist/ByteClasses.hpp"
#include "plist/ByteString.hpp"
#include "plist/Comparison.hpp"
#include "plist/PropertyList.hpp"
#include "plist/PropertyListDiff.hpp"
#include "plist/PropertyListNumber.hpp"
#include "plist/PropertyListPathSet.hpp"
#include "plist/PropertyListProtocol.hpp"
#include "plist/Storage.hpp"
#include "plist/WordStack.hpp"

namespace {

// Compiling this file is the check on the names themselves. The body, at run time, only guards the
// include list: it reads the list back from this source and compares it with the headers found on
// disk.
TEST(QtKeywords, engineHeadersReadAfterQtsMacros) {
    namespace fs = std::filesystem;
    // The macro has to expand to a string with the source root, and the sources must still be
    // there when the test runs, not just when it is built.
    const fs::path root = QUORVEL_SOURCE_DIR;
    std::ifstream self(root / "diff-tree" / "tests" / "QtKeywordTests.cpp");
    ASSERT_TRUE(self) << "this test's own source is read";
    std::set<std::string> included;
    const std::string directive = "#include \"";
    for (std::string line; std::getline(self, line);) {
        // An include counts only if it starts in the first column and ends with the quote.
        // Indenting it or adding a trailing comment would hide it from the set, and its header
        // would be reported as not included. Includes in angle brackets do not match.
        if (line.starts_with(directive) && line.ends_with("\"")) {
            // The count drops the directive and the closing quote: a line of 27 characters with
            // plist/Access.hpp loses 10 in front and 1 behind, which leaves the 16 of the path.
            included.insert(line.substr(directive.size(), line.size() - directive.size() - 1));
        }
    }
    // A new engine layer has to be added here by hand, as the directories are not discovered.
    for (const auto* layer : {"foundation", "plist", "glyphs-format", "diff-tree"}) {
        // The iterator does not descend, so headers in subfolders such as diff-tree/tests are not
        // required in the list. A layer folder that does not exist throws and fails the test.
        for (const auto& entry : fs::directory_iterator(root / layer)) {
            if (entry.path().extension() == ".hpp") {
                // The name is joined with a plain slash, the way the includes spell it, rather
                // than with the platform's path separator.
                const auto header = std::string(layer) + "/" + entry.path().filename().string();
                // EXPECT lets the loop go on, so one run names every header that still has to be
                // listed.
                EXPECT_TRUE(included.contains(header)) << header << " is read after Qt's macros";
            }
        }
    }
}

} // namespace

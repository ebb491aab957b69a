// Qt defines `slots` and `emit` as nothing and `signals` as `public`; a translation unit that includes a Qt header
// first must still read the engine's headers as written. This one defines the three words the same way before
// including every header of the engine layers, so a name that is one of them fails to build here.

#include <gtest/gtest.h>

// NOLINTBEGIN
#define slots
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
#include "diff-tree/StringDiffItem.hpp"
#include "diff-tree/TransformedDiffItem.hpp"
#include "diff-tree/UnchangedDiffItem.hpp"
#include "diff-tree/WillChangeSignal.hpp"
#include "diff-tree/WriterPieces.hpp"
#include "foundation/AbsoluteFilePath.hpp"
#include "foundation/AsyncCache.hpp"
#include "foundation/Cache.hpp"
#include "foundation/CachePort.hpp"
#include "foundation/CancellationError.hpp"
#include "foundation/CheckedConversion.hpp"
#include "foundation/ContiguousArray.hpp"
#include "foundation/DebugText.hpp"
#include "foundation/DecodingError.hpp"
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
#include "foundation/Immutable.hpp"
#include "foundation/JSONInteger.hpp"
#include "foundation/Mutex.hpp"
#include "foundation/NumberText.hpp"
#include "foundation/ParallelFor.hpp"
#include "foundation/Parser.hpp"
#include "foundation/PathMapping.hpp"
#include "foundation/Precondition.hpp"
#include "foundation/RelativeFilePath.hpp"
#include "foundation/TaggedCache.hpp"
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

namespace {

TEST(QtKeywords, engineHeadersReadAfterQtsMacros) {
    emit SUCCEED();
}

} // namespace

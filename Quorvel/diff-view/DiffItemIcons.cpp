/*
 * Supplies the pictures for places in a font's data through tables that map path patterns to icon
 * providers. The tables nest: font() mounts glyph() under each glyph, and glyph() mounts shapes()
 * under each layer and its background. Some providers return a fixed symbol or bundled image by
 * name, while those for layers, masters and instances inspect the diff item. Masters and instances
 * also look for the open font document, and a null image means there is nothing to show.
 */
#include "Quorvel/diff-view/DiffItemIcons.hpp"

#include <map>
#include <string>

#include <QIcon>
#include <QPainter>
#include <QPainterPath>

#include "Quorvel/core/GlyphIcons.hpp"
#include "Quorvel/diff-view/SchemaTable.hpp"
#include "Quorvel/ui-kit/Assets.hpp"
#include "Quorvel/ui-kit/SymbolImages.hpp"
#include "diff-tree/StringDiffItem.hpp"
#include "host/GSFont.hpp"
#include "host/GSFontMaster.hpp"
#include "host/GSInstance.hpp"
#include "host/shell/GSDocument.hpp"

namespace quorvel::Icons {

namespace {

using Provider = DiffItemMappings::IconProvider;
using Schema = SchemaTable<Provider>;

// The name is captured by value because the provider outlives this call inside a static table. The
// image is looked up at each call, so a change of icon theme takes effect without rebuilding the
// table.
Provider symbol(std::string name) {
    return [name](DiffItem&, const DiffUserInfo&) { return symbolIcon(name); };
}

Provider bundle(std::string name) {
    return [name](DiffItem&, const DiffUserInfo&) { return bundleIcon(name); };
}

/// An entry of a dictionary item read as a string item: a single string, or of a replacement the source half when
/// it is one, else the target half.
std::shared_ptr<StringDiffItem> stringEntry(DiffItem& item, std::string_view key) {
    auto dictionary = item.asItem<DictionaryDiffItem>();
    return dictionary ? dictionary->item<StringDiffItem>(key, DeltaSide::source) : nullptr;
}

} // namespace

QImage symbolIcon(std::string_view name) {
    // Asked for the key cell of every row of every paint: drawn once per name and icon theme.
    thread_local std::map<std::string, QImage, std::less<>> drawn;
    // Cache and theme name are both per thread, so they need no lock and each thread notices a
    // theme change by itself.
    thread_local QString drawnTheme;
    if (const QString theme = QIcon::themeName(); theme != drawnTheme) {
        drawn.clear();
        drawnTheme = theme;
    }
    if (const auto found = drawn.find(name); found != drawn.end()) {
        return found->second;
    }
    QImage image = SymbolImages::image(name, 16, Qt::black);
    if (!image.isNull()) {
        image.setText(QStringLiteral("symbol"), QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
    }
    // A null image is stored as well, so an unknown name is looked up only once per theme.
    drawn.emplace(std::string(name), image);
    return image;
}

QImage bundleIcon(std::string_view name) {
    for (auto image : Assets::allImages()) {
        if (Assets::name(image) == name) {
            QImage result = Assets::image(image, 16);
            result.setText(QStringLiteral("symbol"),
                           QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
            return result;
        }
    }
    return {};
}

// The presence of the "associatedMasterId" entry decides, not its value.
QImage layerIcon(DiffItem& item, const DiffUserInfo&) {
    if (!item.asItem<DictionaryDiffItem>()) {
        return {};
    }
    return symbolIcon(stringEntry(item, "associatedMasterId") ? "square.3.stack.3d" : "square.3.stack.3d.top.filled");
}

std::shared_ptr<host::GSFont> openFont(const DiffUserInfo& userInfo) {
    const auto urls = userInfo.fontDocumentFileURL();
    if (!urls) {
        return nullptr;
    }
    // The target's path is preferred; the source's is read only when there is no target, which
    // relies on a delta having at least one side.
    const auto& path = urls->target() ? *urls->target() : *urls->source();
    const auto document = core::fontDocument(path);
    return document ? document->font() : nullptr;
}

QImage fontMasterIcon(DiffItem& item, const DiffUserInfo& userInfo) {
    if (!item.asItem<DictionaryDiffItem>()) {
        return {};
    }
    if (const auto id = stringEntry(item, "id")) {
        if (const auto font = openFont(userInfo)) {
            if (const auto master = font->fontMasterForId(id->target().value())) {
                return master->icon(16);
            }
        }
    }
    // Reached when the item has no id, the font is not open or the font has no master with that
    // id.
    const auto iconName = stringEntry(item, "iconName");
    return iconName ? host::GSFontMaster::namedIcon(iconName->target().value(), 16) : QImage();
}

// Finds the instance by its position in the array, so the last path component must be an index.
QImage instanceIcon(DiffItem& item, const DiffUserInfo& userInfo) {
    if (!item.asItem<DictionaryDiffItem>()) {
        return {};
    }
    const auto font = openFont(userInfo);
    const auto path = item.path();
    if (!font || path.empty() || !path.back().indexValue()) {
        return {};
    }
    // An instance that is gone from the target has no target position and gets no picture. The
    // open font may also hold fewer instances than the compared data: position 3 in a font with
    // three instances gives a null image.
    const auto target = path.back().indexValue()->targetPosition();
    if (!target || *target < 0 || static_cast<std::size_t>(*target) >= font->instances().size()) {
        return {};
    }
    return font->instances()[static_cast<std::size_t>(*target)]->image(16);
}

const Table& shapes() {
    static const Table table = Schema::build({
        Schema::Entry(std::vector<std::string>{"shapes"},
                      symbol("squareshape.controlhandles.on.squareshape.controlhandles"), std::nullopt),
        {"shapes/*/nodes", bundle("quorvel.square.3.connected.triangle")},
    });
    return table;
}

const Table& glyph() {
    static const Table table = Schema::build({
        {"layers/*", Provider(layerIcon)},
        Schema::mount("layers/*", shapes()),
        Schema::mount("layers/*/background", shapes()),
    });
    return table;
}

const Table& font() {
    static const Table table = Schema::build({
        {"customParameters", bundle("quorvel.slider.horizontal.2.square")},
        {"date", symbol("calendar")},
        {"fontMaster/*", Provider(fontMasterIcon)},
        {"fontMaster/*/customParameters", bundle("quorvel.slider.horizontal.2.square")},
        {"glyphs", symbol("square.grid.2x2")},
        Schema::mount("glyphs/*", glyph()),
        {"instances/*", Provider(instanceIcon)},
        {"instances/*/customParameters", bundle("quorvel.slider.horizontal.2.square")},
        {"properties", symbol("gearshape")},
    });
    return table;
}

} // namespace quorvel::Icons

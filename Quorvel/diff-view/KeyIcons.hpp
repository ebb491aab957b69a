#pragma once

// The pictures of the key column of one outline: a glyph's icon is drawn when its row is first painted and kept
// until the glyph changes (an edit of its outlines, a HEAD snapshot it is drawn from, its document opening or
// closing); a layer shows its symbol. Measuring a row takes the icon's known size and draws nothing.
//
//     KeyIcons icons;
//     return icons.decoration(keyCellDescription(item).value);   // Qt::DecorationRole of the key column

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include <QImage>
#include <QVariant>

#include "glyphs-format/PropertyListDiffPathComponentDisplayName.hpp"

namespace quorvel {

class KeyIcons {
public:
    /// The edge length of a glyph's icon in points.
    static constexpr int glyphIconSide = 18;

    KeyIcons();
    ~KeyIcons();
    KeyIcons(const KeyIcons&) = delete;
    KeyIcons& operator=(const KeyIcons&) = delete;

    /// A QIcon for a glyph (drawn when painted), a QImage for a layer; nothing for other names. Main thread.
    QVariant decoration(const PropertyListDiffPathComponentDisplayName& name);

    /// The picture of a name drawn now: the glyph's outlines in its open document, else its character, else a
    /// dotted circle; a layer's symbol; null for other names.
    static QImage draw(const PropertyListDiffPathComponentDisplayName& name);

    /// How many glyph icons were drawn so far.
    std::size_t drawCount() const { return *drawn_; }

    /// One glyph's icon: what it shows and, once painted, its picture.
    struct Entry;

private:
    // One entry per glyph and document, replaced when what it shows changed.
    std::map<std::pair<std::string, std::string>, std::shared_ptr<Entry>> entries_;
    std::shared_ptr<std::size_t> drawn_;
};

} // namespace quorvel

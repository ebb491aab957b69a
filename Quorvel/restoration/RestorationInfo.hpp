#pragma once

// What a restore works on: a layer of the open font with its glyph, and the corresponding glyph and layer of the
// version selected in the versions palette. The two glyph names are copies taken when the info is made; a later
// rename (a glyph restore renames the current glyph) does not change them.
//
//     if (auto info = RestorationInfo::forLayer(font->glyphForName("a")->layers()[0])) {
//         VersionRestorer::restoreLayerAsBackupLayer(*info);
//     }

#include <memory>
#include <optional>
#include <string>

#include <QDateTime>

#include "Quorvel/core/ScriptingRestore.hpp"
#include "Quorvel/core/Session.hpp"
#include "Quorvel/model/Record.hpp"
#include "host/GSFont.hpp"
#include "host/GSGlyph.hpp"
#include "host/GSLayer.hpp"

namespace quorvel {

struct RestorationInfo final : core::QuorvelInterface::QuorvelRestorationInfo {
    std::weak_ptr<core::Session> session;
    Record record;
    std::shared_ptr<host::GSGlyph> baseGlyph_;
    std::string baseGlyphName_;
    std::shared_ptr<host::GSLayer> baseLayer_;
    std::shared_ptr<host::GSFont> baseFont_;
    std::shared_ptr<host::GSGlyph> restorationGlyph_;
    std::string restorationGlyphName_;
    std::shared_ptr<host::GSLayer> restorationLayer_;
    std::shared_ptr<host::GSFont> restorationFont_;

    /// The info of a comparison whose compared glyph and layer exist and whose glyphs both have names; nothing
    /// otherwise.
    static std::shared_ptr<RestorationInfo> make(const core::ComparisonInfo& comparison);
    /// The info for a layer of an open font against its session's active version (a background stands for its
    /// layer); nothing without glyph name, font, session, active version or a matching glyph and layer.
    static std::shared_ptr<RestorationInfo> forLayer(const std::shared_ptr<host::GSLayer>& layer);

    /// When the version was committed (the committer's date): the name of a layer restored as a backup layer.
    QDateTime versionDate() const;

    std::shared_ptr<host::GSGlyph> baseGlyph() const override { return baseGlyph_; }
    std::string baseGlyphName() const override { return baseGlyphName_; }
    std::shared_ptr<host::GSLayer> baseLayer() const override { return baseLayer_; }
    std::shared_ptr<host::GSFont> baseFont() const override { return baseFont_; }
    std::shared_ptr<host::GSGlyph> restorationGlyph() const override { return restorationGlyph_; }
    std::string restorationGlyphName() const override { return restorationGlyphName_; }
    std::shared_ptr<host::GSLayer> restorationLayer() const override { return restorationLayer_; }
    std::shared_ptr<host::GSFont> restorationFont() const override { return restorationFont_; }
};

} // namespace quorvel

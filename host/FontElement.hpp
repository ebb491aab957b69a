#pragma once

// The base of what a font holds as dictionaries besides glyphs: masters, instances, axes and metrics.

#include <memory>

#include "host/PlistObject.hpp"

namespace quorvel::host {

class GSFont;

class FontElement : public PlistObject {
public:
    using PlistObject::PlistObject;

    std::shared_ptr<GSFont> font() const { return font_.lock(); }
    void setFont(const std::shared_ptr<GSFont>& font) { font_ = font; }
    UndoManager* undoManagerForEdits() const override;

protected:
    void didChange() override;

private:
    std::weak_ptr<GSFont> font_;
};

} // namespace quorvel::host

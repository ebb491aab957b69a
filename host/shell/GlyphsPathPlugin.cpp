/*
 * Looks up the front edit tab on each call; without a window the result is null.
 */
#include "host/shell/GlyphsPathPlugin.hpp"

#include "host/shell/GSWindowController.hpp"

namespace quorvel::host {

GSEditViewController* GlyphsPathPlugin::editViewController() const {
    return windowController_ ? windowController_->activeEditViewController() : nullptr;
}

} // namespace quorvel::host

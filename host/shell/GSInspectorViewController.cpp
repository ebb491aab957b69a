/*
 * Maps a class name to a new inspector widget, runs awakeFromNib() before handing over ownership,
 * and returns null for other names.
 */
#include "host/shell/GSInspectorViewController.hpp"

#include "host/shell/InspectorViewGlyphController.hpp"

namespace quorvel::host {

std::unique_ptr<QWidget> makeHostInspector(std::string_view className) {
    if (className == "InspectorViewGlyphController") {
        auto inspector = std::make_unique<InspectorViewGlyphController>();
        inspector->awakeFromNib();
        return inspector;
    }
    return nullptr;
}

} // namespace quorvel::host

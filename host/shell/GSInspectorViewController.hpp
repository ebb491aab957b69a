#pragma once

// An inspector of the edit view: a view in the inspector area under the edit view, told which layers are
// selected. The host makes one per edit view from each registered inspector factory.

#include <memory>
#include <string_view>
#include <vector>

#include <QObject>
#include <QWidget>

namespace quorvel::host {

class GSEditViewController;
class GSLayer;

class GSInspectorViewController : public QObject {
    Q_OBJECT

public:
    virtual int interfaceVersion() const { return 1; }
    virtual QWidget* view() = 0;
    /// The active layers of the edit view (empty when none); main thread.
    virtual void setRepresentedLayers(const std::vector<std::shared_ptr<GSLayer>>& layers) = 0;

    void setEditViewController(GSEditViewController* controller) { editViewController_ = controller; }
    GSEditViewController* editViewController() const { return editViewController_; }

private:
    GSEditViewController* editViewController_ = nullptr;
};

/// A host inspector named at run time (the glyph inspector, "InspectorViewGlyphController"), made anew without a
/// parent; none for a name the host has no inspector of.
std::unique_ptr<QWidget> makeHostInspector(std::string_view className);

} // namespace quorvel::host

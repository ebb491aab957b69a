#pragma once

// The dialog that asks how the component glyphs of a restored glyph or layer come along: a picture of the layer
// before and after (the highlighted menu item previewed while a strategy menu is open), one strategy pop-up per
// component glyph name in the component's colour, one for all components at once (when there are several), the
// strategies explained in a details area that can be folded away (remembered in
// "QuorvelRestoreComponentsShowRestorationDetails"), Restore and Cancel. Control-1, -2 and -3 choose a strategy
// for all components (for the one component when there is one).
//
//     auto outcome = co_await ComponentsRestoration::requestPlan(subject, thread, window);
//     if (outcome.kind == PlanRequestOutcome::Kind::plan) { ... outcome.plan ... }
//
// Shown window-modal over the document window, or application-modal without one. The picture works on a copy of
// the version's font; neither font is changed. Main thread only.

#include <QComboBox>
#include <QCoro/QCoroTask>
#include <QDialog>

#include "Quorvel/restoration/ComponentsRestorationStore.hpp"
#include "Quorvel/restoration/VersionRestorer.hpp"

class QLabel;
class QPropertyAnimation;
class QPushButton;
class QToolButton;
class QWidget;

namespace quorvel {

class ComponentsRestorationVisualization;

/// A strategy pop-up: items tagged 1 to 3 by strategy (item data), for one component glyph name or (without one)
/// for all; drawn in its component's colour. It says when its menu opens and closes.
class StrategyPopUpButton : public QComboBox {
    Q_OBJECT
public:
    StrategyPopUpButton(std::optional<std::string> componentName, QColor color, QWidget* parent = nullptr);
    const std::optional<std::string>& componentName() const { return componentName_; }
    const QColor& color() const { return color_; }
    /// The item of a tag (-1: "Multiple Selection"); -1 when there is none.
    int indexOfTag(int tag) const { return findData(tag); }
    int selectedTag() const { return currentData().isValid() ? currentData().toInt() : 0; }
    void selectTag(int tag);

    void showPopup() override;
    void hidePopup() override;

Q_SIGNALS:
    void menuWillOpen();
    void menuDidClose();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<std::string> componentName_;
    QColor color_;
};

class ComponentsRestoration : public QDialog {
    Q_OBJECT
public:
    ComponentsRestoration(const ComponentsRestorationSubject& subject, const IntegrationThread& thread = {},
                          QWidget* parent = nullptr);
    ~ComponentsRestoration() override;

    /// Shows the dialog for a subject with components; notNeeded for one without (no dialog).
    static QCoro::Task<PlanRequestOutcome> requestPlan(const ComponentsRestorationSubject& subject,
                                                       const IntegrationThread& thread, QWidget* window);

    ComponentsRestorationStore& store() { return *store_; }
    /// The pop-up of one component glyph name (in sorted order), and the one for all (null for one component).
    StrategyPopUpButton* strategyButton(std::size_t index) const { return buttons_.at(index); }
    StrategyPopUpButton* combinedButton() const { return combined_; }
    ComponentsRestorationVisualization* visualization() const { return visualization_; }
    QPushButton* restoreButton() const { return restore_; }
    QWidget* detailsView() const { return details_; }
    QToolButton* detailsToggle() const { return toggle_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* descriptionLabel() const { return description_; }
    /// Opens and closes the details area; it ends hidden or at its full height.
    QPropertyAnimation* detailsAnimation() const { return detailsAnimation_; }
    static constexpr int detailsAnimationDuration = 250;
    /// The rich text of the row label of a component (in sorted order).
    QString componentLabelText(std::size_t index) const;
    /// Whether a separator row stands before the row of a component (in sorted order).
    bool hasSeparatorBefore(std::size_t index) const;

    /// The texts of the three strategies, in declaration order.
    static QString strategyTitle(ComponentIntegrationPlan::Strategy strategy);
    /// A name's group: "_part", "_smart", "_corner", "_cap", "_segment" or "_brush" before its first "." (or the
    /// whole name); none otherwise.
    static std::optional<std::string> componentGroup(const std::string& name);

    /// Applies a strategy to one component (a name) or to all (none); a preview changes only the presented plan.
    void selectStrategy(ComponentIntegrationPlan::Strategy strategy, const std::optional<std::string>& componentName,
                        bool preview);

protected:
    /// The pop-up for all components (or the one component's) takes the keyboard first.
    void showEvent(QShowEvent* event) override;

private:
    void updateRestorationStrategy(StrategyPopUpButton* button);
    void toggleDetails(bool expanding);
    void menuWillOpen(StrategyPopUpButton* button);
    void menuDidClose();
    void connectButton(StrategyPopUpButton* button);

    std::shared_ptr<host::GSFont> temporaryFont_;
    ComponentsRestorationStore* store_;
    ComponentsRestorationVisualization* visualization_ = nullptr;
    std::vector<StrategyPopUpButton*> buttons_;
    std::vector<QString> labelTexts_;
    std::vector<bool> separators_;
    StrategyPopUpButton* combined_ = nullptr;
    QPushButton* restore_ = nullptr;
    QWidget* details_ = nullptr;
    QToolButton* toggle_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* description_ = nullptr;
    QPropertyAnimation* detailsAnimation_ = nullptr;
    std::shared_ptr<host::GSLayer> selectedPresentationLayer_;
};

} // namespace quorvel

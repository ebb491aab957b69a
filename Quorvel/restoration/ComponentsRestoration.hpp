#pragma once

// The dialog that asks how the component glyphs of a restored glyph or layer come along: one strategy pop-up per
// component glyph name, one for all components at once, the strategies explained in a details area that can be
// folded away (remembered in "QuorvelRestoreComponentsShowRestorationDetails"), Restore and Cancel.
//
//     auto outcome = co_await ComponentsRestoration::requestPlan(subject, thread, window);
//     if (outcome.kind == PlanRequestOutcome::Kind::plan) { ... outcome.plan ... }
//
// Shown window-modal over the document window, or application-modal without one. Main thread only.

#include <QCoro/QCoroTask>
#include <QDialog>

#include "Quorvel/restoration/IntegrationCoordinator.hpp"

class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;
class QWidget;

namespace quorvel {

/// The observable model of the dialog: the plan being edited.
class ComponentsRestorationStore : public QObject {
    Q_OBJECT
public:
    ComponentsRestorationStore(std::vector<std::string> componentGlyphNames, QObject* parent = nullptr);
    const std::vector<std::string>& componentGlyphNames() const { return names_; }
    const ComponentIntegrationPlan& plan() const { return plan_; }
    /// The strategy of one name.
    void setStrategy(const std::string& name, ComponentIntegrationPlan::Strategy strategy);
    /// The same strategy for every name.
    void setAllStrategies(ComponentIntegrationPlan::Strategy strategy);
    /// The strategy every name has, or nothing when they differ.
    std::optional<ComponentIntegrationPlan::Strategy> commonStrategy() const;

signals:
    void planDidChange();

private:
    std::vector<std::string> names_;
    ComponentIntegrationPlan plan_;
};

class ComponentsRestoration : public QDialog {
    Q_OBJECT
public:
    ComponentsRestoration(const ComponentsRestorationSubject& subject, QWidget* parent = nullptr);

    /// Shows the dialog for a subject with components; notNeeded for one without (no dialog).
    static QCoro::Task<PlanRequestOutcome> requestPlan(const ComponentsRestorationSubject& subject,
                                                       const IntegrationThread& thread, QWidget* window);

    ComponentsRestorationStore& store() { return *store_; }
    /// The pop-up of one component glyph name (in the order of the names), and the one for all.
    QComboBox* strategyButton(std::size_t index) const { return buttons_.at(index); }
    QComboBox* combinedButton() const { return combined_; }
    QPushButton* restoreButton() const { return restore_; }
    QWidget* detailsView() const { return details_; }
    QToolButton* detailsToggle() const { return toggle_; }
    QLabel* titleLabel() const { return title_; }

    /// The texts of the three strategies, in declaration order.
    static QString strategyTitle(ComponentIntegrationPlan::Strategy strategy);

private:
    void updateButtons();

    ComponentsRestorationStore* store_;
    std::vector<QComboBox*> buttons_;
    QComboBox* combined_ = nullptr;
    QPushButton* restore_ = nullptr;
    QWidget* details_ = nullptr;
    QToolButton* toggle_ = nullptr;
    QLabel* title_ = nullptr;
};

} // namespace quorvel

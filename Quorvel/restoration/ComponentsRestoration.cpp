#include "Quorvel/restoration/ComponentsRestoration.hpp"

#include <QComboBox>
#include <QCoro/QCoroSignal>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "Quorvel/model/PreferenceKeys.hpp"
#include "Quorvel/model/UserDefaults.hpp"

namespace quorvel {

using Strategy = ComponentIntegrationPlan::Strategy;

namespace {

constexpr Strategy strategies[] = {Strategy::useBaseComponentGlyph, Strategy::integrateComponentGlyph,
                                   Strategy::integrateAsPaths};

QString detailsKey() {
    return QString::fromUtf8(keys::restoreComponentsShowRestorationDetails);
}

/// The pop-up's items: the three strategies, their codes as item data.
void fillStrategies(QComboBox& button) {
    for (auto strategy : strategies) {
        button.addItem(ComponentsRestoration::strategyTitle(strategy), rawValue(strategy));
    }
}

int indexOf(Strategy strategy) {
    return rawValue(strategy) - 1;
}

} // namespace

// MARK: - Store

ComponentsRestorationStore::ComponentsRestorationStore(std::vector<std::string> componentGlyphNames, QObject* parent)
    : QObject(parent), names_(std::move(componentGlyphNames)) {
    plan_.fallback = Strategy::useBaseComponentGlyph;
}

void ComponentsRestorationStore::setStrategy(const std::string& name, Strategy strategy) {
    if (plan_.strategy(name) == strategy && plan_.strategies.contains(name)) {
        return;
    }
    plan_.strategies[name] = strategy;
    emit planDidChange();
}

void ComponentsRestorationStore::setAllStrategies(Strategy strategy) {
    for (const auto& name : names_) {
        plan_.strategies[name] = strategy;
    }
    emit planDidChange();
}

std::optional<Strategy> ComponentsRestorationStore::commonStrategy() const {
    std::optional<Strategy> common;
    for (const auto& name : names_) {
        const auto strategy = plan_.strategy(name);
        if (common && *common != strategy) {
            return std::nullopt;
        }
        common = strategy;
    }
    return common;
}

// MARK: - Dialog

QString ComponentsRestoration::strategyTitle(Strategy strategy) {
    switch (strategy) {
    case Strategy::useBaseComponentGlyph:
        return QStringLiteral("Use current component glyph");
    case Strategy::integrateComponentGlyph:
        return QStringLiteral("Restore component glyph");
    case Strategy::integrateAsPaths:
        return QStringLiteral("Decompose and restore as paths");
    }
    return {};
}

ComponentsRestoration::ComponentsRestoration(const ComponentsRestorationSubject& subject, QWidget* parent)
    : QDialog(parent), store_(new ComponentsRestorationStore(subject.componentGlyphNames(), this)) {
    const bool isGlyph = std::holds_alternative<std::shared_ptr<host::GSGlyph>>(subject.object);
    QString name;
    if (isGlyph) {
        const auto& glyph = std::get<std::shared_ptr<host::GSGlyph>>(subject.object);
        name = QString::fromStdString(glyph && glyph->name() ? *glyph->name() : "<no name>");
    } else {
        const auto& layer = std::get<std::shared_ptr<host::GSLayer>>(subject.object);
        name = QString::fromStdString(layer ? layer->nameUI() : "");
    }
    auto* layout = new QVBoxLayout(this);
    title_ =
        new QLabel((isGlyph ? QStringLiteral("Restore glyph “%1”") : QStringLiteral("Restore layer “%1”")).arg(name));
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);
    layout->addWidget(title_);
    layout->addWidget(
        new QLabel((isGlyph ? QStringLiteral("The glyph “%1” from the selected version contains components.")
                            : QStringLiteral("The layer “%1” from the selected version contains components."))
                       .arg(name)));

    auto* grid = new QGridLayout;
    int row = 0;
    const auto& names = store_->componentGlyphNames();
    for (std::size_t i = 0; i < names.size(); ++i) {
        grid->addWidget(new QLabel(QString::fromStdString(names[i]) + QStringLiteral(":")), row, 0);
        auto* button = new QComboBox;
        fillStrategies(*button);
        connect(button, &QComboBox::activated, this,
                [this, name = names[i]](int index) { store_->setStrategy(name, strategies[index]); });
        buttons_.push_back(button);
        grid->addWidget(button, row++, 1);
    }
    grid->addWidget(new QLabel(QStringLiteral("All components:")), row, 0);
    combined_ = new QComboBox;
    fillStrategies(*combined_);
    // The mixed state: shown while the components differ, never chosen.
    combined_->addItem(QStringLiteral("Multiple Selection"));
    connect(combined_, &QComboBox::activated, this, [this](int index) {
        if (index < 3) {
            store_->setAllStrategies(strategies[index]);
        }
    });
    grid->addWidget(combined_, row, 1);
    layout->addLayout(grid);

    toggle_ = new QToolButton;
    toggle_->setText(QStringLiteral("Restoration Details"));
    toggle_->setCheckable(true);
    toggle_->setArrowType(Qt::DownArrow);
    toggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    layout->addWidget(toggle_);
    details_ = new QFrame;
    auto* detailsLayout = new QVBoxLayout(details_);
    for (const auto* text :
         {"Select “Use current component glyph” to use the current version of the glyph referenced by the component. "
          "The visual appearance of the component may differ if the component glyph has changed between the two "
          "versions.",
          "Select “Restore component glyph” to restore the glyph referenced by the component (and also restore "
          "glyphs of nested component, if any) from the selected version. This maintains the visual appearance of "
          "the component.",
          "Select “Decompose and restore as paths” to maintain the visual appearance of the component without adding "
          "any additional glyphs."}) {
        auto* label = new QLabel(QString::fromUtf8(text));
        label->setWordWrap(true);
        detailsLayout->addWidget(label);
    }
    layout->addWidget(details_);
    const bool showDetails = UserDefaults::standard().object(detailsKey()).value_or(true).toBool();
    toggle_->setChecked(showDetails);
    details_->setVisible(showDetails);
    connect(toggle_, &QToolButton::toggled, this, [this](bool on) {
        details_->setVisible(on);
        toggle_->setArrowType(on ? Qt::DownArrow : Qt::RightArrow);
        UserDefaults::standard().setValue(detailsKey(), on);
        adjustSize();
    });

    auto* box = new QDialogButtonBox;
    restore_ = box->addButton(isGlyph ? QStringLiteral("Restore Glyph") : QStringLiteral("Restore Layer"),
                              QDialogButtonBox::AcceptRole);
    restore_->setDefault(true);
    box->addButton(QDialogButtonBox::Cancel);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(box);
    connect(store_, &ComponentsRestorationStore::planDidChange, this, &ComponentsRestoration::updateButtons);
    updateButtons();
}

void ComponentsRestoration::updateButtons() {
    const auto& names = store_->componentGlyphNames();
    for (std::size_t i = 0; i < names.size(); ++i) {
        buttons_[i]->setCurrentIndex(indexOf(store_->plan().strategy(names[i])));
    }
    const auto common = store_->commonStrategy();
    combined_->setCurrentIndex(common ? indexOf(*common) : 3);
}

QCoro::Task<PlanRequestOutcome> ComponentsRestoration::requestPlan(const ComponentsRestorationSubject& subject,
                                                                   const IntegrationThread& thread, QWidget* window) {
    (void)thread;
    if (subject.componentGlyphNames().empty()) {
        co_return PlanRequestOutcome{PlanRequestOutcome::Kind::notNeeded, {}};
    }
    QPointer<ComponentsRestoration> dialog = new ComponentsRestoration(subject, window);
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    if (!dialog) {
        co_return PlanRequestOutcome{PlanRequestOutcome::Kind::cancelled, {}};
    }
    auto plan = dialog->store().plan();
    dialog->deleteLater();
    co_return result == QDialog::Accepted ? PlanRequestOutcome{PlanRequestOutcome::Kind::plan, plan}
                                          : PlanRequestOutcome{PlanRequestOutcome::Kind::cancelled, {}};
}

} // namespace quorvel

/*
 * Lets the user decide, per component name, how components come along in a restoration, and hands
 * the decision back as a plan. requestPlan opens the dialog, waits for it to finish and reads the
 * plan from the store, which holds both the committed plan and the presented one. Highlighting a
 * menu item goes through selectStrategy as a preview and touches only the presented plan; choosing
 * an item or pressing a shortcut commits. When a menu closes, menuDidClose presents the committed
 * plan again and goes back to the layer shown before. Buttons, labels and separator flags are kept
 * in the order of the store's sorted component names, so one index serves them all.
 */
#include "Quorvel/restoration/ComponentsRestoration.hpp"

#include <set>

#include <QComboBox>
#include <QCoro/QCoroSignal>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QShowEvent>
#include <QStandardItemModel>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "Quorvel/core/TextAttributes.hpp"
#include "Quorvel/model/PreferenceKeys.hpp"
#include "Quorvel/model/UserDefaults.hpp"
#include "Quorvel/restoration/ComponentsRestorationVisualization.hpp"
#include "Quorvel/ui-kit/Assets.hpp"
#include "Quorvel/ui-kit/MenuHelpers.hpp"
#include "Quorvel/ui-kit/ProductWindowTitle.hpp"
#include "Quorvel/ui-kit/WindowPlacement.hpp"
#include "host/GSFont.hpp"
#include "host/GSGlyph.hpp"

namespace quorvel {

using Strategy = ComponentIntegrationPlan::Strategy;

namespace {

// Kept in the order of the raw values, which start at 1: indexOf relies on that, and with it the
// icons and the shortcut keys.
constexpr Strategy strategies[] = {Strategy::useBaseComponentGlyph, Strategy::integrateComponentGlyph,
                                   Strategy::integrateAsPaths};

QString detailsKey() {
    return QString::fromUtf8(keys::restoreComponentsShowRestorationDetails);
}

// Gives 0 to 2, an index into the icons and an offset from Key_1. It is no item position: the
// combined pop-up has two rows in front of the strategies, so items are found by tag instead.
int indexOf(Strategy strategy) {
    return rawValue(strategy) - 1;
}

/// A text of the dialog with a name set in, as plain text: a name that looks like markup stays as it is typed.
QString textNaming(const char* key, const std::string& name) {
    // Only the name is escaped, before it goes into the Markdown text; parsing then takes the
    // escapes out again. Unescaped, a name such as *a* would lose its asterisks.
    const auto markdown =
        restorationString(key).arg(QString::fromStdString(core::AttributedText::markdownEscaped(name)));
    return QString::fromStdString(core::AttributedText::fromMarkdown(markdown.toStdString()).string());
}

/// A help text as rich text, the quoted strategy name (its primary run) in bold.
QString helpText(const char* key) {
    const auto text = core::AttributedText::fromMarkdown(restorationString(key).toStdString());
    QString html;
    for (const auto& run : text.runs()) {
        // The text is escaped before the bold tags go around it, because the label reads the
        // result as rich text and would take a "<" in a help text for markup.
        const auto escaped = QString::fromStdString(run.text).toHtmlEscaped();
        const bool primary = run.attributes.style == core::QuorvelAttributes::Style::primary;
        html += primary ? QStringLiteral("<b>%1</b>").arg(escaped) : escaped;
    }
    return html;
}

// QLabel guesses the format from the text by default, so a glyph or layer name that resembles HTML
// would be rendered as such; the fixed format prevents that.
QLabel* plainLabel(const QString& text) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

// MARK: - Strategy pop-ups

StrategyPopUpButton::StrategyPopUpButton(std::optional<std::string> componentName, QColor color, QWidget* parent)
    : QComboBox(parent), componentName_(std::move(componentName)), color_(std::move(color)) {
    // In the order of the raw values, as indexOf picks from this array.
    const QIcon icons[] = {style()->standardIcon(QStyle::SP_FileLinkIcon),
                           style()->standardIcon(QStyle::SP_BrowserReload),
                           QIcon(QPixmap::fromImage(Assets::image(Assets::ImageName::square3ConnectedTriangle, 16)))};
    for (auto strategy : strategies) {
        // The raw value goes in as item data and becomes the tag by which indexOfTag and
        // selectedTag work, so rows can be inserted in front later without breaking the lookup.
        addItem(icons[indexOf(strategy)], ComponentsRestoration::strategyTitle(strategy), rawValue(strategy));
    }
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
}

// A tag without an item leaves the current choice alone. Setting the index from code does not emit
// QComboBox::activated, so selectStrategy can call this without being called back, and code that
// wants the choice committed has to do that itself.
void StrategyPopUpButton::selectTag(int tag) {
    if (const int index = indexOfTag(tag); index >= 0) {
        setCurrentIndex(index);
    }
}

void StrategyPopUpButton::showPopup() {
    // Emitted before the list appears, so the highlight and the presented layer are in place when
    // the first item is previewed.
    Q_EMIT menuWillOpen();
    // Measured as the list is about to show, with the delegate and font it shows with.
    widenListToItems(*this);
    QComboBox::showPopup();
}

void StrategyPopUpButton::hidePopup() {
    QComboBox::hidePopup();
    // The listener presents whatever plan is committed at this moment. That works on either side
    // of a choice: one already committed is part of that plan, and one committed afterwards
    // replaces the presented plan as well.
    Q_EMIT menuDidClose();
}

void StrategyPopUpButton::paintEvent(QPaintEvent* event) {
    // The pop-up for all components is built with an invalid colour and keeps the platform's own
    // look.
    if (!color_.isValid()) {
        QComboBox::paintEvent(event);
        return;
    }
    // The standard bezel in the component's colour, a tenth of the way toward the control background.
    const QColor base = palette().color(QPalette::Base);
    // Each channel is mixed separately. Green (52, 199, 89) on a white base becomes about (72,
    // 205, 106), since 52 * 0.9 + 255 * 0.1 = 72.3.
    const QColor tint =
        QColor::fromRgbF(color_.redF() * 0.9f + base.redF() * 0.1f, color_.greenF() * 0.9f + base.greenF() * 0.1f,
                         color_.blueF() * 0.9f + base.blueF() * 0.1f);
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    // Fills the option, palette included, so the colours can only be replaced after it.
    initStyleOption(&option);
    option.palette.setColor(QPalette::Button, tint);
    // Weighted brightness from 0 to 1 that decides between black and white text. The green tint
    // above comes to about 0.60 and gets black; blue (0, 122, 255) on white comes to about 0.46
    // and gets white.
    const double luminance = 0.299 * tint.redF() + 0.587 * tint.greenF() + 0.114 * tint.blueF();
    option.palette.setColor(QPalette::ButtonText, luminance > 0.55 ? Qt::black : Qt::white);
    // Both text roles get the same colour, so the label stays readable whichever of them the style
    // draws with.
    option.palette.setColor(QPalette::Text, option.palette.color(QPalette::ButtonText));
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

// MARK: - Dialog

QString ComponentsRestoration::strategyTitle(Strategy strategy) {
    switch (strategy) {
    case Strategy::useBaseComponentGlyph:
        return restorationString("component-restoration-strategy.1.use-current-component-glyph.title");
    case Strategy::integrateComponentGlyph:
        return restorationString("component-restoration-strategy.2.restore-component-glyph.title");
    case Strategy::integrateAsPaths:
        return restorationString("component-restoration-strategy.3.decompose-as-paths.title");
    }
    return {};
}

std::optional<std::string> ComponentsRestoration::componentGroup(const std::string& name) {
    static const std::set<std::string> groups{"_part", "_smart", "_corner", "_cap", "_segment", "_brush"};
    // Without a dot, find returns npos and substr takes the whole name. "_corner.serif" gives
    // "_corner", which is in the set; "_partial.x" gives "_partial", which is not, so a mere
    // common beginning does not count.
    auto group = name.substr(0, name.find('.'));
    return groups.contains(group) ? std::optional(std::move(group)) : std::nullopt;
}

namespace {

/// The subject's object found again in a copy of its font; nothing when the copy lacks it.
std::optional<ComponentsRestorationSubject> subjectIn(const host::GSFont& copy,
                                                      const ComponentsRestorationSubject& subject) {
    if (const auto* glyph = std::get_if<std::shared_ptr<host::GSGlyph>>(&subject.object)) {
        // Matched by glyph id, which the copy must share with its source. A null glyph counts as
        // not found, like an id the copy lacks.
        if (auto found = *glyph ? copy.glyphForId((*glyph)->id()) : nullptr) {
            return ComponentsRestorationSubject{found, subject.ignoresBackgroundLayers};
        }
        return std::nullopt;
    }
    const auto& layer = std::get<std::shared_ptr<host::GSLayer>>(subject.object);
    // A layer is looked up within its glyph, so the glyph has to be found first; a null layer, or
    // one without a glyph, ends in nothing.
    const auto glyph = layer && layer->glyph() ? copy.glyphForId(layer->glyph()->id()) : nullptr;
    if (auto found = glyph ? glyph->layerForId(layer->layerId()) : nullptr) {
        return ComponentsRestorationSubject{found, subject.ignoresBackgroundLayers};
    }
    return std::nullopt;
}

// Null for an empty subject or an object without a font; the constructor then makes no copy and
// works on the subject itself.
std::shared_ptr<host::GSFont> fontOf(const ComponentsRestorationSubject& subject) {
    if (const auto* glyph = std::get_if<std::shared_ptr<host::GSGlyph>>(&subject.object)) {
        return *glyph ? (*glyph)->font() : nullptr;
    }
    const auto& layer = std::get<std::shared_ptr<host::GSLayer>>(subject.object);
    return layer ? layer->font() : nullptr;
}

/// The row label: the name in semibold, its group part and the colon in the secondary colour.
QString componentLabel(const std::string& name, const QColor& secondary) {
    const auto group = ComponentsRestoration::componentGroup(name);
    const auto span = [&](const QString& text) {
        return QStringLiteral("<span style=\"color:%1\">%2</span>").arg(secondary.name(), text.toHtmlEscaped());
    };
    const QString whole = QString::fromStdString(name);
    QString html;
    // A name that is nothing but its group, such as "_part", stays in the normal colour as a
    // whole. "_corner.serif" is split into a secondary "_corner" and a normal ".serif".
    if (group && group->size() < name.size()) {
        const auto groupText = QString::fromStdString(*group);
        html = span(groupText) + whole.mid(groupText.size()).toHtmlEscaped();
    } else {
        html = whole.toHtmlEscaped();
    }
    // Both arguments go in with one call, which replaces the two places in a single pass; chained
    // calls would also replace a "%2" that happens to be part of the name.
    return QStringLiteral("<span style=\"font-weight:600\">%1</span>%2").arg(html, span(QStringLiteral(":")));
}

} // namespace

// Builds everything in dependency order: font copy, store, picture, pop-ups, details, buttons. The
// picture and the pop-ups read from the store, and the shortcuts and the initial focus need the
// finished pop-ups.
ComponentsRestoration::ComponentsRestoration(const ComponentsRestorationSubject& subject,
                                             const IntegrationThread& thread, QWidget* parent)
    : QDialog(parent) {
    titleWithProductName(*this);
    // The dialog and its picture work on a copy of the version's font: previews add glyphs to it.
    std::optional<ComponentsRestorationSubject> copied;
    if (const auto font = fontOf(subject)) {
        temporaryFont_ = font->copy();
        copied = subjectIn(*temporaryFont_, subject);
    }
    if (!copied) {
        // The copy is of no use when the subject cannot be found in it. Store and picture then
        // share the original subject, and the picture gets a null font instead of one its layers
        // do not belong to.
        temporaryFont_.reset();
    }
    // The store is a child of the dialog and needs no delete. copied.value_or falls back to the
    // caller's subject when there is no copy.
    store_ = new ComponentsRestorationStore(copied.value_or(subject), thread, this);

    const bool isGlyph = std::holds_alternative<std::shared_ptr<host::GSGlyph>>(subject.object);
    std::string name;
    if (isGlyph) {
        const auto& glyph = std::get<std::shared_ptr<host::GSGlyph>>(subject.object);
        // The angle brackets survive because textNaming escapes the name and the label shows plain
        // text.
        name = glyph && glyph->name() ? *glyph->name() : "<no name>";
    } else {
        const auto& layer = std::get<std::shared_ptr<host::GSLayer>>(subject.object);
        name = layer ? layer->nameUI() : "";
    }
    auto* layout = new QVBoxLayout(this);
    title_ = plainLabel(textNaming(
        isGlyph ? "component-restoration.window.1.title.glyph" : "component-restoration.window.1.title.layer", name));
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);
    layout->addWidget(title_);
    description_ = plainLabel(textNaming(isGlyph ? "component-restoration.window.2.description.glyph"
                                                 : "component-restoration.window.2.description.layer",
                                         name));
    layout->addWidget(description_);
    visualization_ = new ComponentsRestorationVisualization(*store_, temporaryFont_);
    layout->addWidget(visualization_, 1);

    const auto& names = store_->sortedComponentNames();
    // With a single component combined_ stays null, and the shortcuts and the focus fall back to
    // the first button; with none they do nothing.
    if (names.size() > 1) {
        auto* combinedRow = new QHBoxLayout;
        combinedRow->addStretch(1);
        combinedRow->addWidget(plainLabel(restorationString("label.all-components.title")));
        combined_ = new StrategyPopUpButton(std::nullopt, QColor());
        // The mixed state: shown while the components differ, never chosen.
        combined_->insertItem(0, restorationString("component-restoration-strategy.mixed.title"), -1);
        // Mixed row and separator take positions 0 and 1, which moves the strategies to 2, 3 and
        // 4.
        combined_->insertSeparator(1);
        // Disabled, the mixed row cannot be picked even while it is visible. Both casts are used
        // unchecked and count on QComboBox's default item model and list view; a different model
        // or view would make them null.
        qobject_cast<QStandardItemModel*>(combined_->model())->item(0)->setEnabled(false);
        qobject_cast<QListView*>(combined_->view())->setRowHidden(0, true);
        // Matches the fallback the store starts with, so pop-up and plan agree before the first
        // choice.
        combined_->selectTag(rawValue(Strategy::useBaseComponentGlyph));
        connectButton(combined_);
        combinedRow->addWidget(combined_);
        combinedRow->addStretch(1);
        layout->addLayout(combinedRow);
    }

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(8);
    const QColor secondary = palette().color(QPalette::PlaceholderText);
    // Grid rows run ahead of i by the separators placed so far. Label and button share a row, so
    // only a separator or a button moves on to the next.
    int row = 0;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // A line goes wherever the group changes, also between a group and names without one: with
        // "_cap.round", "_corner.serif" and "acute" there is one before the second and one before
        // the third.
        const bool separated = i > 0 && componentGroup(names[i]) != componentGroup(names[i - 1]);
        separators_.push_back(separated);
        if (separated) {
            auto* line = new QFrame;
            line->setFrameShape(QFrame::HLine);
            line->setFrameShadow(QFrame::Sunken);
            grid->addWidget(line, row++, 0, 1, 2);
        }
        labelTexts_.push_back(componentLabel(names[i], secondary));
        auto* label = new QLabel(labelTexts_.back());
        label->setTextFormat(Qt::RichText);
        grid->addWidget(label, row, 0, Qt::AlignRight);
        auto* button = new StrategyPopUpButton(names[i], store_->color(names[i]));
        connectButton(button);
        // Has to stay in the order of the names: selectStrategy turns a name's position into a
        // button index.
        buttons_.push_back(button);
        grid->addWidget(button, row++, 1, Qt::AlignLeft);
    }
    auto* gridHolder = new QWidget;
    auto* holderLayout = new QHBoxLayout(gridHolder);
    holderLayout->addStretch(1);
    holderLayout->addLayout(grid);
    holderLayout->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setWidget(gridHolder);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Room for the rows plus 40, capped at 512: rows 200 high allow 240, rows 600 high stop at 512
    // and scroll.
    const int listHeight = std::min(gridHolder->sizeHint().height() + 40, 512);
    scroll->setMaximumHeight(listHeight);
    // Squeezed by a short screen the list showed a row and a half, and a long name pushed its pop-up out of sight
    // sideways: the list keeps its rows' width and at least three whole rows, and never scrolls sideways.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll bar's width is added so that it does not cover the pop-ups when it appears.
    scroll->setMinimumWidth(gridHolder->sizeHint().width() + scroll->verticalScrollBar()->sizeHint().width());
    if (!buttons_.empty()) {
        // Geometries are only known once the layout has run, and the dialog is not shown yet.
        // Sizing the holder and activating its layout gives the buttons the positions read below.
        gridHolder->resize(gridHolder->sizeHint());
        holderLayout->activate();
        // The third button, or the last of fewer: seven buttons give index 2, two give index 1.
        const auto* lastInSight = buttons_[std::min<std::size_t>(buttons_.size(), 3) - 1];
        // QRect::bottom() is one less than y plus height, hence the + 1. The smaller value wins so
        // that the minimum never exceeds the maximum set above.
        scroll->setMinimumHeight(
            std::min(listHeight, lastInSight->geometry().bottom() + 1 + holderLayout->contentsMargins().bottom()));
    }
    layout->addWidget(scroll);

    // Control-1, -2, -3: the strategy for all components, or for the one there is.
    for (auto strategy : strategies) {
        auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + indexOf(strategy))), this);
        connect(shortcut, &QShortcut::activated, this, [this, strategy] {
            auto* button = combined_ ? combined_ : buttons_.empty() ? nullptr : buttons_.front();
            if (button) {
                // selectTag changes the pop-up silently, so the choice is committed by the call
                // after it.
                button->selectTag(rawValue(strategy));
                updateRestorationStrategy(button);
            }
        });
    }

    toggle_ = new QToolButton;
    toggle_->setText(restorationString("button.toggle-restoration-details.title"));
    toggle_->setCheckable(true);
    toggle_->setArrowType(Qt::DownArrow);
    toggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    layout->addWidget(toggle_);
    details_ = new QFrame;
    auto* detailsLayout = new QVBoxLayout(details_);
    for (const auto* key : {"component-restoration-strategy.1.use-current-component-glyph.description",
                            "component-restoration-strategy.2.restore-component-glyph.description",
                            "component-restoration-strategy.3.decompose-as-paths.description"}) {
        auto* label = new QLabel(helpText(key));
        label->setTextFormat(Qt::RichText);
        label->setWordWrap(true);
        detailsLayout->addWidget(label);
    }
    layout->addWidget(details_);
    // Open unless a stored choice says otherwise.
    const bool showDetails = UserDefaults::standard().object(detailsKey()).value_or(true).toBool();
    // Set before toggled is connected below, so the initial state neither starts the animation nor
    // writes the preference.
    toggle_->setChecked(showDetails);
    toggle_->setArrowType(showDetails ? Qt::DownArrow : Qt::RightArrow);
    details_->setVisible(showDetails);
    detailsAnimation_ = new QPropertyAnimation(details_, "maximumHeight", this);
    detailsAnimation_->setEasingCurve(QEasingCurve::OutCubic);
    connect(toggle_, &QToolButton::toggled, this, &ComponentsRestoration::toggleDetails);
    // Reads the toggle at the end rather than remembering a direction, so the last click decides.
    // Lifting the height limit lets the open area follow its wrapped text again, and adjustSize
    // fits the dialog to the result.
    connect(detailsAnimation_, &QPropertyAnimation::finished, this, [this] {
        details_->setVisible(toggle_->isChecked());
        details_->setMaximumHeight(QWIDGETSIZE_MAX);
        adjustSize();
    });

    auto* box = new QDialogButtonBox;
    restore_ = box->addButton(restorationString(isGlyph ? "component-restoration.window.3.button.glyph"
                                                        : "component-restoration.window.3.button.layer"),
                              QDialogButtonBox::AcceptRole);
    restore_->setDefault(true);
    box->addButton(QDialogButtonBox::Cancel);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(box);
}

// The base class deletes the child widgets after the members here are destroyed, while the
// connections to this dialog still stand. Without the blocking, a late menuDidClose would run on
// destroyed members.
ComponentsRestoration::~ComponentsRestoration() {
    // The pop-ups close their menus as they go, after this part of the dialog is gone.
    for (auto* button : buttons_) {
        button->blockSignals(true);
    }
    if (combined_) {
        combined_->blockSignals(true);
    }
}

void ComponentsRestoration::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Shown at its natural size: the platform's first size stops at two thirds of the screen's height, which
    // squeezed the picture below the room its titles, canvas and layer picker need and cut the glyph off.
    if (auto* box = layout(); box && !event->spontaneous()) {
        // Brings the size hints up to date before they are read. Spontaneous show events, which
        // come from the window system, skip this so that a size the user has set is kept.
        box->activate();
        QSize wanted = sizeHint().expandedTo(minimumSizeHint());
        if (const QScreen* shown = screen()) {
            wanted = wanted.boundedTo(shown->availableGeometry().size());
        }
        if (height() < wanted.height() || width() < wanted.width()) {
            // Only ever grows: at 600 by 500 with 520 by 700 wanted, the dialog becomes 600 by
            // 700.
            resize(wanted.expandedTo(size()));
        }
        // Centred on a window near the screen's top, the taller dialog reached below the screen's bottom.
        keepOnScreen(*this);
        // Runs from the event loop after the current event, to correct a position that changed in
        // the meantime.
        QTimer::singleShot(0, this, [this] { keepOnScreen(*this); });
    }
    if (auto* first = combined_ ? combined_ : buttons_.empty() ? nullptr : buttons_.front()) {
        first->setFocus(Qt::OtherFocusReason);
    }
}

void ComponentsRestoration::toggleDetails(bool expanding) {
    // The choice is remembered at once: a dialog closed during the animation keeps it too.
    UserDefaults::standard().setValue(detailsKey(), expanding);
    toggle_->setArrowType(expanding ? Qt::DownArrow : Qt::RightArrow);
    // Starting from the present height lets a click during the animation turn it around without a
    // jump: folding at 70 of 120 runs from 70 to 0.
    const int from = details_->isVisible() ? details_->height() : 0;
    // Limited before it is made visible, otherwise the area would appear at full height for a
    // moment. It stays visible while folding too; the finished handler hides it.
    details_->setMaximumHeight(from);
    details_->setVisible(true);
    // Stopping short of the end does not emit finished, so the handler runs only for the animation
    // that completes.
    detailsAnimation_->stop();
    detailsAnimation_->setDuration(detailsAnimationDuration);
    detailsAnimation_->setStartValue(from);
    detailsAnimation_->setEndValue(expanding ? details_->sizeHint().height() : 0);
    detailsAnimation_->start();
}

// The index is the component's position among the sorted names, not its grid row; at() throws when
// it is out of range.
QString ComponentsRestoration::componentLabelText(std::size_t index) const {
    return labelTexts_.at(index);
}

bool ComponentsRestoration::hasSeparatorBefore(std::size_t index) const {
    return separators_.at(index);
}

void ComponentsRestoration::connectButton(StrategyPopUpButton* button) {
    // activated comes from the user's choices only, so selectTag calls made to keep the pop-ups in
    // step do not commit again.
    connect(button, &QComboBox::activated, this, [this, button] { updateRestorationStrategy(button); });
    connect(button, &QComboBox::highlighted, this, [this, button](int index) {
        if (const auto strategy = strategyFromRawValue(button->itemData(index).toInt())) {
            selectStrategy(*strategy, button->componentName(), true);
        } else {
            // A highlighted row that stands for no strategy brings the committed plan back, so the
            // preview of the row before does not linger.
            store_->setPlan(store_->plan().strategies, store_->plan().fallback, true);
        }
    });
    connect(button, &StrategyPopUpButton::menuWillOpen, this, [this, button] { menuWillOpen(button); });
    connect(button, &StrategyPopUpButton::menuDidClose, this, &ComponentsRestoration::menuDidClose);
}

// A current item that stands for no strategy, such as the mixed one, commits nothing.
void ComponentsRestoration::updateRestorationStrategy(StrategyPopUpButton* button) {
    if (const auto strategy = strategyFromRawValue(button->selectedTag())) {
        selectStrategy(*strategy, button->componentName(), false);
    }
}

void ComponentsRestoration::selectStrategy(Strategy strategy, const std::optional<std::string>& componentName,
                                           bool preview) {
    if (!componentName) {
        // Choosing for all components drops every choice made for one.
        store_->setPlan({}, strategy, preview);
        if (preview) {
            return;
        }
        for (auto* button : buttons_) {
            // Brings the single pop-ups in line with the plan, which now holds nothing but the
            // fallback.
            button->selectTag(rawValue(strategy));
        }
        if (combined_) {
            // All components agree now, so the mixed row goes. The combined pop-up's own item is
            // not set here: its menu or the shortcut did that before coming here.
            qobject_cast<QListView*>(combined_->view())->setRowHidden(0, true);
        }
        return;
    }
    // Starts from the committed plan, not the presented one, so previews do not pile up:
    // highlighting the second and then the third strategy leaves only the third in the picture.
    auto strategies = store_->plan().strategies;
    strategies[*componentName] = strategy;
    store_->setPlan(std::move(strategies), store_->plan().fallback, preview);
    if (preview) {
        return;
    }
    const auto& names = store_->sortedComponentNames();
    // A name that is not among the components still enters the plan but has no pop-up to update.
    if (const auto found = std::find(names.begin(), names.end(), *componentName); found != names.end()) {
        buttons_.at(static_cast<std::size_t>(found - names.begin()))->selectTag(rawValue(strategy));
    }
    if (!combined_) {
        return;
    }
    // Reads the committed plan, so it has to come after setPlan. If one component uses the first
    // strategy and another the second, there is no common one: the mixed row is unhidden and
    // selected by its tag -1. Once they agree again, the row is hidden and the shared strategy
    // selected.
    const auto common = store_->commonStrategy();
    qobject_cast<QListView*>(combined_->view())->setRowHidden(0, common.has_value());
    combined_->selectTag(common ? rawValue(*common) : -1);
}

void ComponentsRestoration::menuWillOpen(StrategyPopUpButton* button) {
    if (!button->componentName()) {
        store_->setHighlight(ComponentsRestorationStore::Selection::all());
        return;
    }
    const auto& name = *button->componentName();
    store_->setHighlight(ComponentsRestorationStore::Selection::single(name));
    // Show a layer that has the component: from the shown one (its foreground for a background) onwards, round.
    const auto& entries = store_->configuration().layers;
    const auto shown = std::find_if(entries.begin(), entries.end(),
                                    [&](const auto& entry) { return entry.source == store_->presentedLayer(); });
    // Nothing to switch when the shown layer already has the component, or when it is not among
    // the configured layers.
    if (shown == entries.end() || shown->componentNames.contains(name)) {
        return;
    }
    auto start = static_cast<std::size_t>(shown - entries.begin());
    // The configuration puts a background directly after the layer it belongs to, so one step back
    // is its foreground.
    if (shown->isBackground && start > 0) {
        --start;
    }
    // Visits each entry once, wrapping at the end: of four entries with start 2 it tries 2, 3, 0
    // and 1.
    for (std::size_t step = 0; step < entries.size(); ++step) {
        const auto& entry = entries[(start + step) % entries.size()];
        if (entry.componentNames.contains(name)) {
            // Remembered only when the layer really changes; menuDidClose takes a null as nothing
            // to go back to.
            selectedPresentationLayer_ = store_->presentedLayer();
            store_->setPresentedLayer(entry.source);
            return;
        }
    }
}

void ComponentsRestoration::menuDidClose() {
    store_->setHighlight({});
    // Passed as a preview, so it replaces the presented plan and leaves the committed one as it
    // is.
    store_->setPlan(store_->plan().strategies, store_->plan().fallback, true);
    if (selectedPresentationLayer_) {
        // The exchange clears the remembered layer, so closing again without a switch in between
        // does not move the picture.
        store_->setPresentedLayer(std::exchange(selectedPresentationLayer_, nullptr));
    }
}

// Both references are used up before the wait; after it only the dialog and its result are read,
// so the caller's objects need not outlive the suspension.
QCoro::Task<PlanRequestOutcome> ComponentsRestoration::requestPlan(const ComponentsRestorationSubject& subject,
                                                                   const IntegrationThread& thread, QWidget* window) {
    if (subject.componentGlyphNames().empty()) {
        co_return PlanRequestOutcome{PlanRequestOutcome::Kind::notNeeded, {}};
    }
    // Guarded because the parent window may be destroyed during the wait and take the dialog
    // along; that counts as cancelled.
    QPointer<ComponentsRestoration> dialog = new ComponentsRestoration(subject, thread, window);
    // The dialog must outlive its own closing, since the plan is read from its store afterwards.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    if (!dialog) {
        co_return PlanRequestOutcome{PlanRequestOutcome::Kind::cancelled, {}};
    }
    auto plan = dialog->store().plan();
    // The coroutine may be resumed from within the dialog's finished signal, where deleting it
    // directly would destroy the sender in mid-emission. The plan has been copied by then.
    dialog->deleteLater();
    co_return result == QDialog::Accepted ? PlanRequestOutcome{PlanRequestOutcome::Kind::plan, plan}
                                          : PlanRequestOutcome{PlanRequestOutcome::Kind::cancelled, {}};
}

} // namespace quorvel

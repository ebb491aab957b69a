/*
 * Draws a small badge for a glyph or layer that changed since HEAD and, on a click, opens a
 * popover with the differences. setState() stores what to show, and paintEvent() turns it into
 * colours and a symbol with the help of InspectorStatusStyle. showDetails() fetches the HEAD
 * version of the glyph, has glyphFilePropertyList() make a property list of each side, and passes
 * their outline diff to presentDetails(). The popover is held in popover_, a QPointer that becomes
 * null when the popover is destroyed and that painting reads to keep the badge highlighted.
 */
#include "Quorvel/repository-window/InspectorStatusIndicator.hpp"

#include "Quorvel/coordinator/GitCoordinator.hpp"
#include "Quorvel/diff-container/DiffViewController.hpp"
#include "Quorvel/model/OutlineDiff.hpp"
#include "Quorvel/repository-window/GlyphFilePropertyList.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <QCoro/QCoroTask>
#include <QFrame>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

#include "Quorvel/core/BuildVersions.hpp"
#include "Quorvel/core/FontExtensions.hpp"
#include "Quorvel/core/WithMemoryFile.hpp"
#include "Quorvel/repository-window/Logging.hpp"
#include "Quorvel/repository-window/RepositoryWindowStrings.hpp"
#include "Quorvel/ui-kit/Assets.hpp"
#include "Quorvel/ui-kit/Beep.hpp"
#include "Quorvel/ui-kit/InterfaceAppearance.hpp"
#include "Quorvel/ui-kit/Logging.hpp"
#include "Quorvel/ui-kit/MainActor.hpp"
#include "host/GSFont.hpp"
#include "host/GSGlyph.hpp"
#include "host/GSLayer.hpp"

namespace quorvel {
namespace {

/// The least room between the details pop-over and the screen's edges.
constexpr int popoverScreenMargin = 8;

// An unknown difference counts as no change, so nothing is drawn until the state is known.
bool isChange(HeadDifference difference) {
    return difference == HeadDifference::added || difference == HeadDifference::modified;
}

} // namespace

// MARK: Style

QColor InspectorStatusStyle::tintColor(HeadDifference difference, bool dark) {
    switch (difference) {
    case HeadDifference::added:
        return Assets::color(Assets::ColorName::statusAdded, dark);
    case HeadDifference::modified:
        return Assets::color(Assets::ColorName::statusModified, dark);
    case HeadDifference::unknown:
    case HeadDifference::unmodified:
        break;
    }
    // paintEvent() returns before it would ask for the colour of these two states.
    return dark ? QColor(0x98, 0x98, 0x9d) : QColor(0x8e, 0x8e, 0x93); // the system gray
}

// The tint is used only on a light background without prominence, at 0.3. The other cases are
// black: 0.6 for dark, 0.4 for light with prominence and 0.8 for dark with prominence.
QColor InspectorStatusStyle::shadowColor(bool prominence, bool dark, const QColor& tint) {
    QColor color = prominence || dark ? QColor(Qt::black) : tint;
    color.setAlphaF(prominence ? (dark ? 0.8f : 0.4f) : (dark ? 0.6f : 0.3f));
    return color;
}

// A result of 0 makes paintEvent() skip the border. Darkness counts only with increased contrast,
// where a light badge without prominence still gets no border.
double InspectorStatusStyle::borderOpacity(bool increasedContrast, bool dark, bool prominence) {
    if (increasedContrast) {
        return dark || prominence ? 0.7 : 0;
    }
    return prominence ? 0.6 : 0;
}

// Pressing or an open popover outranks hovering, so the two highlights do not add up.
double InspectorStatusStyle::highlightOpacity(bool pressedOrPresenting, bool hovered, bool dark) {
    if (pressedOrPresenting) {
        return dark ? 0.4 : 0.35;
    }
    return hovered ? (dark ? 0.2 : 0.15) : 0;
}

// An added status gives a plus for layer and glyph alike; the display scale matters only for a
// modified layer.
InspectorStatusStyle::Symbol InspectorStatusStyle::symbol(const InspectorStatus& status, double displayScale) {
    switch (status.difference) {
    case HeadDifference::added:
        return Symbol::plus;
    case HeadDifference::modified:
        if (status.subject == InspectorStatus::Subject::glyph) {
            return Symbol::ring;
        }
        return displayScale <= 1 ? Symbol::smallDot : Symbol::largeDot;
    case HeadDifference::unknown:
    case HeadDifference::unmodified:
        break;
    }
    return Symbol::none;
}

QString inspectorStatusHelpText(const InspectorStatus& status) {
    const bool glyph = status.subject == InspectorStatus::Subject::glyph;
    switch (status.difference) {
    case HeadDifference::added:
        return strings::text(strings::status(), glyph ? "inspector-status-indicator.added-glyph.description"
                                                      : "inspector-status-indicator.added-layer.description");
    case HeadDifference::modified:
        return strings::text(strings::status(), glyph ? "inspector-status-indicator.modified-glyph.description"
                                                      : "inspector-status-indicator.modified-layer.description");
    case HeadDifference::unknown:
    case HeadDifference::unmodified:
        break;
    }
    return {};
}

// MARK: The glyph's file text

std::optional<PropertyList> glyphFilePropertyList(const host::GSGlyph& glyph, const std::string& documentPath,
                                                  long hostVersion) {
    // Tested before the font is touched, so with an older host the font's temporary data stays as
    // it was.
    if (hostVersion < core::BuildVersions::firstDigestingHostBuild) {
        return std::nullopt;
    }
    const auto font = glyph.font();
    if (!font) {
        qCCritical(log::glyph, "glyph %s has no font: file representation cannot be computed",
                   glyph.description().c_str());
        return std::nullopt;
    }
    // A path already stored on the font is kept. One set here stays on the font after the call,
    // even though the glyph is passed as const.
    if (!font->tempDataForKey<std::string>(host::GSFont::GSFontFilePathKey)) {
        font->setTempData(host::GSFont::GSFontFilePathKey, documentPath);
    }
    // The first function writes the text into the memory file and the second parses the bytes. Its
    // bool result is ignored there, so a failed save shows up only as a parse error, which leaves
    // this function as an exception.
    auto decoded = core::withMemoryFile(
        [&](std::FILE* file) {
            // The braces written around the glyph's text make the whole a single dictionary for
            // the parser.
            std::fputs("{\n", file);
            std::string error;
            if (glyph.saveToFile(file, font->formatVersion(), 0, &error)) {
                std::fputs("}\n", file);
                return true;
            }
            // What was written so far is parsed all the same; its missing brace then fails the parse.
            qCCritical(log::glyph, "error saving glyph: %s: %s", glyph.description().c_str(), error.c_str());
            return false;
        },
        [](bool, std::string_view bytes) { return PropertyList::decode(bytes); });
    // Empty only when no memory file could be opened, which is why errno is logged here.
    if (!decoded) {
        qCCritical(log::glyph, "failed to open memory stream: %d", errno);
        return std::nullopt;
    }
    return std::move(*decoded);
}

// MARK: The indicator

InspectorStatusIndicator::InspectorStatusIndicator(QWidget* parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("InspectorStatusIndicator"));
    // paintEvent() draws at fixed coordinates made for this size.
    setFixedSize(20, 20);
    setCursor(Qt::ArrowCursor);
    connect(this, &QAbstractButton::clicked, this, [this] { showDetails(); });
    // Starts from the default state: unknown, hence disabled, without help text and with nothing
    // drawn.
    setState({});
}

void InspectorStatusIndicator::setState(State state) {
    Q_ASSERT(isMainThread());
    state_ = std::move(state);
    const QString help = inspectorStatusHelpText(state_.status);
    // The text is never painted, because paintEvent() is replaced and does not draw it.
    setText(help);
    setToolTip(help);
    setAccessibleName(help);
    // A disabled button sends no clicked signal, so a click on an added badge does not reach
    // showDetails().
    setEnabled(state_.status.difference == HeadDifference::modified);
    update();
}

bool InspectorStatusIndicator::isShowingBadge() const {
    return isChange(state_.status.difference);
}

void InspectorStatusIndicator::enterEvent(QEnterEvent* event) {
    // Read as the hover highlight at the next paint, which update() requests.
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void InspectorStatusIndicator::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// The order of the layers matters: shadow, tint, border, symbol, and last the highlight, which
// therefore lies over the symbol too.
void InspectorStatusIndicator::paintEvent(QPaintEvent*) {
    if (!isShowingBadge()) {
        return; // keeps its place in the layout, draws nothing
    }
    const auto appearance = quorvel::appearance(palette());
    const bool dark = isDark(appearance);
    // A value set through setIncreasedContrast() wins over what the palette's appearance says.
    const bool contrast = increasedContrast_.value_or(isHighContrast(appearance));
    const bool prominence = state_.isIncreasedBackgroundProminence;
    const QColor tint = InspectorStatusStyle::tintColor(state_.status.difference, dark);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Leaves 2 points free on each side of the 20 by 20 widget, which puts the centre at (10, 10).
    const QRectF frame(2, 2, 16, 16);
    QPainterPath shape;
    shape.addRoundedRect(frame, 5, 5);
    // Filled first and half a point lower, so that it shows along the lower edge once the tint
    // lies over it.
    painter.fillPath(shape.translated(0, 0.5), InspectorStatusStyle::shadowColor(prominence, dark, tint));
    painter.fillPath(shape, tint);
    if (const double border = InspectorStatusStyle::borderOpacity(contrast, dark, prominence); border > 0) {
        QColor white(Qt::white);
        white.setAlphaF(static_cast<float>(border));
        QPainterPath inset;
        // A stroke is centred on its path. Moving the path in by half the pen's width keeps the 1
        // point line inside the badge, and the radius shrinks from 5 to 4.5 to follow the same
        // corners.
        inset.addRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), 4.5, 4.5);
        painter.strokePath(inset, QPen(white, 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    }
    const QPointF center = frame.center();
    switch (InspectorStatusStyle::symbol(state_.status, devicePixelRatioF())) {
    case InspectorStatusStyle::Symbol::plus:
        painter.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::FlatCap));
        painter.drawLine(center - QPointF(4, 0), center + QPointF(4, 0));
        painter.drawLine(center - QPointF(0, 4), center + QPointF(0, 4));
        break;
    case InspectorStatusStyle::Symbol::ring:
        painter.setPen(QPen(Qt::white, 1.7, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(center, 3, 3);
        break;
    case InspectorStatusStyle::Symbol::smallDot:
    case InspectorStatusStyle::Symbol::largeDot: {
        // Both dots share this case, so the symbol is asked for again to choose the radius.
        const double radius =
            InspectorStatusStyle::symbol(state_.status, devicePixelRatioF()) == InspectorStatusStyle::Symbol::smallDot
                ? 3
                : 3.5;
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawEllipse(center, radius, radius);
        break;
    }
    case InspectorStatusStyle::Symbol::none:
        break;
    }
    // popover_ counts as pressed, so the badge stays highlighted for as long as its details are
    // open.
    const double highlight = InspectorStatusStyle::highlightOpacity(isDown() || popover_, hovered_, dark);
    if (highlight > 0) {
        QColor foreground = palette().color(QPalette::WindowText);
        foreground.setAlphaF(static_cast<float>(highlight));
        painter.fillPath(shape, foreground);
    }
}

void InspectorStatusIndicator::showDetails() {
    Q_ASSERT(isMainThread());
    // The badge holds the layer weakly, so it may be gone by now. Each step below passes a missing
    // value on to the next, and the one test of name and path covers a missing layer, glyph, font
    // or source as well.
    const auto layer = state_.layer.lock();
    const auto glyph = layer ? layer->glyph() : nullptr;
    const auto name = glyph ? glyph->name() : std::nullopt;
    const auto font = glyph ? glyph->font() : nullptr;
    const auto source = font ? statusSource(*font) : nullptr;
    const auto path = source ? source->documentFilePath() : std::nullopt;
    if (!name || !path) {
        systemBeep();
        return;
    }
    // This local has to outlive the uses of available, which points into it.
    const auto state = source->headSnapshotState();
    const auto* available = std::get_if<FontSnapshotState::Available>(&state.value);
    if (!available || !available->snapshot || !available->snapshot->font) {
        systemBeep();
        return;
    }
    const long hostVersion = static_cast<long>(core::BuildVersions::current().hostVersion);
    std::optional<PropertyList> headList;
    std::optional<FontInfoSummary> headSummary;
    // Tells a glyph missing in HEAD, which beeps, from a text that could not be made, which leaves
    // headList empty and ends without a beep.
    bool headFound = true;
    try {
        available->snapshot->font->withValue([&](const host::GSFont& headFont) {
            // The lookup goes by the glyph's present name, so one renamed since HEAD is not found
            // unless HEAD has another glyph of that name.
            const auto headGlyph = headFont.glyphForName(*name);
            if (!headGlyph) {
                headFound = false;
                return;
            }
            // Set before headList, so whenever headList holds a value the summary does too; the
            // diff below relies on this when it dereferences both.
            headSummary = core::fontInfoSummary(headFont);
            headList = glyphFilePropertyList(*headGlyph, *path, hostVersion);
        });
    } catch (const std::exception& error) {
        qCCritical(log::common, "HEAD file data of glyph %s cannot be decoded to property list: %s", name->c_str(),
                   error.what());
        return;
    }
    if (!headFound) {
        systemBeep();
        return;
    }
    std::optional<PropertyList> liveList;
    try {
        // Uses the same path and host version as the HEAD side, so that the two texts differ only
        // through the fonts and glyphs themselves.
        liveList = glyphFilePropertyList(*glyph, *path, hostVersion);
    } catch (const std::exception& error) {
        qCCritical(log::common, "live file data of glyph %s cannot be decoded to property list: %s", name->c_str(),
                   error.what());
        return;
    }
    if (!headList || !liveList) {
        // No text could be made (an old host, a glyph without font): logged where it happened.
        return;
    }
    // The outline the working copy shows for a glyph file, with both sides in the open document's file.
    const auto documentPath = AbsoluteFilePath::raw(*path);
    // HEAD is the old side and the open font the new one. Name and path are the same on both
    // sides, so neither appears as a change.
    auto outline = GitCoordinator::glyphOutlineDiff(
        Delta<PropertyList>::transition(std::move(*headList), std::move(*liveList)),
        Delta<std::string>::transition(*name, *name),
        documentPath ? std::optional(Delta<AbsoluteFilePath>::transition(*documentPath, *documentPath)) : std::nullopt,
        Delta<FontInfoSummary>::transition(std::move(*headSummary), core::fontInfoSummary(*font)));
    outline.environment.session = source->session();
    // The layer's id goes along even when the badge speaks of the whole glyph.
    if (const auto stillThere = state_.layer.lock()) {
        outline.environment.presentationAffinity =
            OutlineDiff::Environment::PresentationAffinity{stillThere->layerId()};
    }
    presentDetails(std::move(outline));
}

void InspectorStatusIndicator::presentDetails(OutlineDiff diff) {
    // At most one popover is open per badge; a second call replaces the first.
    if (popover_) {
        popover_->close();
    }
    // Framed: without a border, its edge ran into whatever lay beside it.
    auto* popover = new QFrame(this, Qt::Popup);
    popover->setFrameShape(QFrame::StyledPanel);
    // Closing also deletes the popover, which is what clears popover_ and sets off the repaint
    // connected below.
    popover->setAttribute(Qt::WA_DeleteOnClose);
    popover->setObjectName(QStringLiteral("InspectorStatusIndicatorDetails"));
    popover->resize(750, 600);
    auto* layout = new QVBoxLayout(popover);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* diffView = new DiffViewController(popover);
    layout->addWidget(diffView);
    std::optional<DiscardingPresentation> discarding;
    if (state_.discardingContainer) {
        // The delegate may be called after the popover is gone; the guarded pointer then makes it
        // do nothing.
        const QPointer<QWidget> closing(popover);
        discarding = DiscardingPresentation{*state_.discardingContainer, DiscardDelegate{[closing] {
                                                if (closing) {
                                                    closing->close();
                                                }
                                            }}};
    }
    popover_ = popover;
    // Repaints without the highlight once the popover is gone. Deletion on close is deferred, so a
    // replaced popover may report its end when popover_ already holds the new one; the slot
    // therefore must not reset popover_.
    connect(popover, &QObject::destroyed, this, [this] { update(); });
    // Relies on the size set by resize() above, and comes before show() so that the popover does
    // not appear elsewhere first.
    popover->move(popoverPosition(popover->size()));
    popover->show();
    update();
    // present() is a coroutine. Nothing is left to do when it finishes, so the continuation is
    // empty and tied to diffView.
    QCoro::connect(diffView->present({DisplayDiff::Content(std::move(diff)), std::nullopt, std::move(discarding)}),
                   diffView, [] {});
}

// Take a badge at (1800, 900), a popover of 750 by 600 and a screen of 1920 by 1080. Below the
// badge it would start at (1435, 920) and end at 1520, so it moves above, to y = 300. The x is
// then limited to 1920 - 8 - 750 = 1162.
QPoint InspectorStatusIndicator::popoverPosition(QSize size) const {
    // Below the badge, its arrow on the top edge; above it where the screen ends below; always on the screen.
    QPoint position = mapToGlobal(QPoint(width() / 2 - size.width() / 2, height()));
    const QScreen* shown = screen();
    if (!shown) {
        return position;
    }
    const QRect available = shown->availableGeometry();
    const int above = mapToGlobal(QPoint(0, 0)).y() - size.height();
    // QRect::bottom() is the last row inside the rectangle, so the real edge lies one further; the
    // same goes for right() below.
    if (position.y() + size.height() > available.bottom() + 1) {
        // When there is no room above either, the popover rests on the lower edge and covers the
        // badge if need be, but its top never leaves the screen.
        position.setY(above >= available.top() ? above
                                               : std::max(available.top(), available.bottom() + 1 - size.height()));
    }
    // Clear of the screen's edges where there is room: run up to the edge, its side looked cut off.
    const int margin = std::clamp((available.width() - size.width()) / 2, 0, popoverScreenMargin);
    // std::clamp needs a lower bound no greater than the upper one. On a screen narrower than the
    // popover the margin is 0 and std::max() raises the upper bound to the left edge, so both are
    // equal.
    position.setX(std::clamp(position.x(), available.left() + margin,
                             std::max(available.left(), available.right() + 1 - margin - size.width())));
    return position;
}

DiffViewController* InspectorStatusIndicator::presentedDetails() const {
    // Looked up among the popover's children each time, so no second pointer has to be kept in
    // step with popover_.
    return popover_ ? popover_->findChild<DiffViewController*>() : nullptr;
}

} // namespace quorvel

#pragma once

// The badge in the host's glyph inspector: whether the shown layer, or its glyph, was added or modified since
// HEAD. A modified badge is a button: a click compares the glyph's file text in HEAD with the open font's and
// shows the difference in a popover with the structural diff view, from which single changes can be discarded into
// the open document. Added badges show but do nothing; unknown and unmodified ones keep their place and draw nothing.
//
//     auto* badge = new InspectorStatusIndicator(parent);
//     badge->setState({InspectorStatus::layer(HeadDifference::modified), hasColorLabel, layer});

#include "Quorvel/diff-view/DiffPresentation.hpp"
#include "Quorvel/repository-window/StatusSource.hpp"

#include <memory>
#include <optional>
#include <string>

#include <QAbstractButton>
#include <QColor>
#include <QPointer>

namespace quorvel {

class DiffViewController;
struct OutlineDiff;

namespace host {
class GSGlyph;
class GSLayer;
} // namespace host

/// What the badge speaks of: one layer, or the whole glyph.
struct InspectorStatus {
    enum class Subject { layer, glyph };
    Subject subject = Subject::glyph;
    HeadDifference difference = HeadDifference::unknown;

    static InspectorStatus layer(HeadDifference d) { return {Subject::layer, d}; }
    static InspectorStatus glyph(HeadDifference d) { return {Subject::glyph, d}; }
    friend bool operator==(const InspectorStatus&, const InspectorStatus&) = default;
};

/// The drawing of the badge, worked out from its status and the environment.
struct InspectorStatusStyle {
    enum class Symbol { none, plus, ring, smallDot, largeDot };

    /// The system gray for unknown and unmodified, else the named colour "StatusAdded" or "StatusModified".
    static QColor tintColor(HeadDifference difference, bool dark);
    static QColor shadowColor(bool prominence, bool dark, const QColor& tint);
    static double borderOpacity(bool increasedContrast, bool dark, bool prominence);
    static double highlightOpacity(bool pressedOrPresenting, bool hovered, bool dark);
    /// A dot of 6 points at a display scale of 1 or less, 7 above.
    static Symbol symbol(const InspectorStatus& status, double displayScale);
};

/// The tooltip (and accessible name) of a status; empty for unknown and unmodified.
[[nodiscard]] QString inspectorStatusHelpText(const InspectorStatus& status);

class InspectorStatusIndicator : public QAbstractButton {
    Q_OBJECT

public:
    struct State {
        InspectorStatus status;
        bool isIncreasedBackgroundProminence = false;
        std::weak_ptr<host::GSLayer> layer;
        /// Where discards from the popover are written (the open document); none: the popover offers no discard.
        std::optional<DiscardingPresentation::Container> discardingContainer;
    };

    explicit InspectorStatusIndicator(QWidget* parent = nullptr);

    /// Replaces what the badge shows (the details popover, when open, stays as it is).
    void setState(State state);
    const State& state() const { return state_; }
    /// Whether anything is drawn: added or modified.
    bool isShowingBadge() const;

    /// The details action. Failures before the texts are made beep; parse failures only log. The popover stays
    /// closed on every failure. Each click presents a fresh popover; a discard made in it closes it.
    void showDetails();
    /// The open popover's diff view; null while none is open.
    DiffViewController* presentedDetails() const;
    QWidget* presentedPopover() const { return popover_; }

    QSize sizeHint() const override { return {20, 20}; }

    /// Read from the platform when unset (tests set them).
    void setIncreasedContrast(std::optional<bool> on) { increasedContrast_ = on; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void presentDetails(OutlineDiff diff);
    /// Where a popover of the size opens: below the badge, or above it when the screen ends below.
    QPoint popoverPosition(QSize size) const;

    State state_;
    bool hovered_ = false;
    std::optional<bool> increasedContrast_;
    QPointer<QWidget> popover_;
};

} // namespace quorvel

#pragma once

// The restoration popover: the five restore actions for the glyph and layer compared with the selected version,
// each a button with an explanation that names the glyphs and layers involved, including the names the restore
// will give. A finished restore closes the popover; a finished glyph restore also shows the restored glyph beside
// the current one in the edit view. While it holds an info its texts are refreshed at the start of every minute
// (one of them names the present time).
//
//     // the comparison inspector's restore button:
//     RestorationPopover::showPopover(RestorationInfo::make(comparison), editView->graphicView(), button);
//
// One controller per anchor widget, made on first use and reused for every showing. Main thread only.

#include <functional>
#include <memory>

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "Quorvel/restoration/RestorationInfo.hpp"
#include "host/shell/GSGraphicView.hpp"

class QLabel;
class QPushButton;

namespace quorvel {

class RestorationPopover : public QWidget {
    Q_OBJECT
public:
    explicit RestorationPopover(QWidget* parent = nullptr);

    /// Shows the popover below `anchor` with the texts of `info` (none: nothing is shown); `graphicView` (may be
    /// null) receives a restored glyph. The popover closes on a click outside it or after a restore; closing it
    /// lets go of the info. Answers the anchor's controller.
    static RestorationPopover* showPopover(std::shared_ptr<RestorationInfo> info, host::GSGraphicView* graphicView,
                                           QWidget* anchor);

    /// Keeps the info (none: the texts stay as they are and nothing is refreshed), fills the texts from it and
    /// schedules the next refresh.
    void update(std::shared_ptr<RestorationInfo> info);
    const std::shared_ptr<RestorationInfo>& activeRestoreInfo() const { return activeRestoreInfo_; }
    /// When the texts are refreshed next; invalid while none is scheduled.
    QDateTime nextRefresh() const { return refreshTimer_.isActive() ? nextRefresh_ : QDateTime(); }
    /// The start of the minute after `now`.
    static QDateTime startOfNextMinute(const QDateTime& now);

    void setGraphicsView(host::GSGraphicView* view) { graphicsView_ = view; }
    host::GSGraphicView* graphicsView() const { return graphicsView_; }
    /// The window that shows the controller; closed after a restore (may be null).
    void setPresentingPopover(QWidget* popover) { presentingPopover_ = popover; }
    QWidget* presentingPopover() const { return presentingPopover_; }

    QLabel* glyphHeadingLabel() const { return glyphHeadingLabel_; }
    QLabel* layerHeadingLabel() const { return layerHeadingLabel_; }
    QPushButton* restoreGlyphButton() const { return restoreGlyphButton_; }
    QLabel* restoreGlyphLabel() const { return restoreGlyphLabel_; }
    QPushButton* restoreGlyphAsAlternativeButton() const { return restoreGlyphAsAlternativeButton_; }
    QLabel* restoreGlyphAsAlternativeLabel() const { return restoreGlyphAsAlternativeLabel_; }
    QPushButton* restoreLayerButton() const { return restoreLayerButton_; }
    QLabel* restoreLayerLabel() const { return restoreLayerLabel_; }
    QPushButton* restoreLayerAsBackupLayerButton() const { return restoreLayerAsBackupLayerButton_; }
    QLabel* restoreLayerAsBackupLayerLabel() const { return restoreLayerAsBackupLayerLabel_; }
    QPushButton* restoreLayerAsBackgroundButton() const { return restoreLayerAsBackgroundButton_; }
    QLabel* restoreLayerAsBackgroundLabel() const { return restoreLayerAsBackgroundLabel_; }

public Q_SLOTS:
    void performRestoreGlyph();
    void performRestoreGlyphAsAlternative();
    void performRestoreLayer();
    void performRestoreLayerAsBackupLayer();
    void performRestoreLayerAsBackground();

private:
    void fillTexts(const RestorationInfo& info);
    /// Starts the restore, or logs and beeps without an info.
    void startRestore(bool glyph, const std::function<QCoro::Task<void>()>& restore);

    QLabel* glyphHeadingLabel_;
    QLabel* layerHeadingLabel_;
    QPushButton* restoreGlyphButton_;
    QLabel* restoreGlyphLabel_;
    QPushButton* restoreGlyphAsAlternativeButton_;
    QLabel* restoreGlyphAsAlternativeLabel_;
    QPushButton* restoreLayerButton_;
    QLabel* restoreLayerLabel_;
    QPushButton* restoreLayerAsBackupLayerButton_;
    QLabel* restoreLayerAsBackupLayerLabel_;
    QPushButton* restoreLayerAsBackgroundButton_;
    QLabel* restoreLayerAsBackgroundLabel_;

    QPointer<QWidget> presentingPopover_;
    QPointer<host::GSGraphicView> graphicsView_;
    std::shared_ptr<RestorationInfo> activeRestoreInfo_;
    QTimer refreshTimer_;
    QDateTime nextRefresh_;
};

} // namespace quorvel

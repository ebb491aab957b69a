#pragma once

// The window of one font document:
//
//     GSWindowController (QMainWindow)      tool bars: the tools (the current one checked), the masters, and
//                                           toolbar(): items by identifier from the delegates plug-ins register
//     └ contentViewController()             GSSplitViewController: [content view, sidebar]
//       ├ GSContentView                     tabs: the font view (GSFontViewController, always first) and edit tabs
//       └ sidebar                           the palettes, one of each registered palette, by sortID
//
// Tools, palettes, inspectors and shortcut commands registered after the window was made are added to it.
// Closing the window asks to save an edited document. Main thread only.

#include <memory>
#include <string>
#include <vector>

#include <QMainWindow>
#include <QSplitter>

class QAction;
class QActionGroup;
class QComboBox;
class QDialog;
class QTabWidget;
class QToolBar;
class QVBoxLayout;

namespace quorvel::host {

class GSDocument;
class GSEditViewController;
class GSFontViewController;
class GSGlyph;
class GSLayer;
class GSPaletteView;
class GSToolbar;
class GSToolbarDelegate;
class GlyphsPathPlugin;

/// The first split item: the tabs of the window.
class GSContentView : public QWidget {
    Q_OBJECT

public:
    explicit GSContentView(QWidget* parent = nullptr) : QWidget(parent) {}
    /// The font view's controller ("GSFontViewController").
    GSFontViewController* viewController() const { return fontViewController_; }

private:
    friend class GSWindowController;
    GSFontViewController* fontViewController_ = nullptr;
};

class GSSplitViewController : public QSplitter {
    Q_OBJECT

public:
    using QSplitter::QSplitter;
    /// The split items' views in order: the content view, then the sidebar.
    std::vector<QWidget*> splitViewItems() const;
};

class GSWindowController : public QMainWindow {
    Q_OBJECT

public:
    explicit GSWindowController(std::shared_ptr<GSDocument> document, QWidget* parent = nullptr);
    ~GSWindowController() override;

    GSDocument* document() const { return document_.lock().get(); }
    /// Shows the window; the first time, placed whole on its screen, a step below and right of the newest other
    /// font window.
    void showWindow();
    /// Closes the window without the unsaved-changes question (the document was closed).
    void closeWithoutAsking();

    // Tools
    std::vector<GlyphsPathPlugin*> toolInstances() const;
    int selectedToolIndex() const { return selectedTool_; }
    void setSelectedToolIndex(int index);
    GlyphsPathPlugin* currentTool() const;
    /// Selects the tool whose activation key is `text`; false when none has it.
    bool selectToolWithTrigger(const std::string& text);

    // Tabs
    GSSplitViewController* contentViewController() const { return split_; }
    GSFontViewController* fontViewController() const { return fontViewController_; }
    /// The edit tab in front; nullptr when the font view is in front.
    GSEditViewController* activeEditViewController() const;
    std::vector<GSEditViewController*> editViewControllers() const;
    /// The active layer of the edit tab in front; empty while the font view is in front.
    std::vector<std::shared_ptr<GSLayer>> selectedLayers() const;
    /// Opens a new edit tab with each glyph's layer of the current master (an empty list gives an empty tab).
    GSEditViewController* addTabWithGlyphs(const std::vector<std::shared_ptr<GSGlyph>>& glyphs);
    GSEditViewController* addTabWithLayers(const std::vector<std::shared_ptr<GSLayer>>& layers);
    void showGlyphInFontView(const GSGlyph& glyph);
    /// Shows the font info window at tab `tab` (0 font, 1 masters, 2 instances).
    void showFontInfoWindowWithTabSelected(int tab);
    /// The index of the master the window shows (the font view, new tabs, and the master layers of open tabs); 0
    /// for a font without masters.
    int masterIndex() const;
    /// Shows the master at `index` (ignored when the font has no such master); the master pop-up follows.
    void setMasterIndex(int index);
    /// The id of the master at masterIndex; empty when the font has none.
    std::string currentMasterId() const;
    void zoomBy(double factor);

Q_SIGNALS:
    void masterIndexDidChange(int index);

public:
    // Palettes
    const std::vector<std::unique_ptr<GSPaletteView>>& palettes() const { return palettes_; }

    /// The window's tool bar of identified items ("GSDocumentWindowToolbar"); its own delegate offers a flexible
    /// space, so plug-ins' items stand at the end.
    GSToolbar* toolbar() const { return toolbar_; }

    /// Redraws every view of the window (after an edit, an undo, a revert), the tabs' titles included.
    void redraw();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void addRegisteredRoles();
    /// Each edit tab is titled with the names of the glyphs it shows now (a rename, a restore or new layers).
    void updateTabTitles();
    void updateInspectorPanes();
    void addShortcutCommands();
    void updateToolbarDelegates();
    void documentFontDidChange();
    void updateTitle();
    void updateMasterPopup();
    void placeOnScreen();

    std::weak_ptr<GSDocument> document_;
    GSSplitViewController* split_;
    GSContentView* contentView_;
    QTabWidget* tabs_;
    GSFontViewController* fontViewController_;
    QWidget* sidebar_;
    QVBoxLayout* sidebarLayout_;
    QToolBar* toolBar_;
    QActionGroup* toolActions_;
    std::vector<std::unique_ptr<GlyphsPathPlugin>> tools_;
    std::vector<std::string> toolNames_;
    int selectedTool_ = 0;
    int masterIndex_ = 0;
    QComboBox* masterPopup_;
    std::vector<std::unique_ptr<GSPaletteView>> palettes_;
    std::vector<std::string> paletteNames_;
    std::vector<QAction*> commandActions_;
    GSToolbar* toolbar_;
    /// The window's own delegate, then each registered one in front of the one before (they hold them weakly).
    std::vector<std::shared_ptr<GSToolbarDelegate>> toolbarDelegates_;
    std::vector<std::string> toolbarDelegateNames_;
    QDialog* fontInfo_ = nullptr;
    bool closing_ = false;
    bool placed_ = false;
};

} // namespace quorvel::host

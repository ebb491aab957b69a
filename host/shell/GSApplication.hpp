#pragma once

// The application: the ordered list of open font documents, the key window and its controller, the main menu,
// the host's build number and user defaults, class lookup by name, beeps and the errors window.
//
// Window and application state changes are posted on the notification centre as well as signalled:
// "NSWindowDidBecomeKeyNotification" (object: the window, a QWidget*) and
// "NSApplicationDidBecomeActiveNotification" (no object). Main thread only; needs a QApplication.

#include <any>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QSettings>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include "host/shell/GSDocument.hpp"
#include "host/shell/GSPresentErrorsWindowController.hpp"
#include "host/shell/MainMenu.hpp"

class QAction;
class QUndoGroup;
class QWidget;

namespace quorvel::host {

class GSReporterPlugin;
class GSWindowController;
class PluginLoader;

inline constexpr std::string_view NSWindowDidBecomeKeyNotification = "NSWindowDidBecomeKeyNotification";
inline constexpr std::string_view NSApplicationDidBecomeActiveNotification = "NSApplicationDidBecomeActiveNotification";

class GSApplication : public QObject {
    Q_OBJECT

public:
    /// The build number a host reports unless told otherwise; plug-ins enable features from their build on.
    static constexpr int defaultBuildNumber = 3343;

    /// The application object (created on first use; lives until the process ends).
    static GSApplication& shared();

    // Version

    /// The build number: setBuildNumber's value, else $QUORVEL_HOST_BUILD_NUMBER, else defaultBuildNumber.
    int buildNumber() const { return buildNumber_; }
    void setBuildNumber(int number) { buildNumber_ = number; }
    std::string shortVersionString() const { return "3.3"; }

    // Documents

    /// The open documents that have a window, in the order they were opened.
    const std::vector<std::shared_ptr<GSDocument>>& fontDocuments() const { return documents_; }
    /// Opens the font at `path` in a window (the document's window when it is open already); remembers it in the
    /// recent files. Throws FontFileError.
    std::shared_ptr<GSDocument> openDocument(const std::filesystem::path& path, bool display = true);
    /// Reads a font into a document without showing it or adding it to fontDocuments; throws FontFileError.
    std::shared_ptr<GSDocument> makeDocumentWithContentsOfURL(const std::filesystem::path& path);
    /// Adds `document` (an untitled one, say) to fontDocuments and gives it a window.
    void addDocument(std::shared_ptr<GSDocument> document, bool display = true);
    /// Closes the document's window; with `askToSave` an edited document first asks whether to save. Returns
    /// false when the user cancels.
    bool closeDocument(GSDocument& document, bool askToSave = true);
    /// The document of the key window; nullptr when the key window is no document window.
    GSDocument* currentFontDocument() const;
    /// The font a script means: the key window's document, else that of the font window that was key last (the
    /// console or a panel may be in front); nullptr when none is open.
    GSDocument* frontmostFontDocument() const;
    GSWindowController* keyWindowController() const;
    QWidget* keyWindow() const { return keyWindow_; }

    QStringList recentDocumentPaths() const;

    // Menus and feedback

    MainMenu& mainMenu() { return *mainMenu_; }
    QUndoGroup* undoGroup() const { return undoGroup_; }
    void beep();
    int beepCount() const { return beepCount_; }
    /// Shows `errors` in the errors window (listed only, not shown, on the offscreen platform).
    void presentErrors(const std::vector<GSErrorEntry>& errors);

    // User defaults ("SampleTextsList", "visibleReporters", "GSEditViewDarkMode", …): the store the plug-in's
    // defaults use too. A settings file that is no regular file (a pipe, a device, or a link to one) is neither read
    // nor written: the application starts with the defaults, keeps changes for this run only and says so.

    QVariant defaultsValue(const QString& key) const;
    void setDefaultsValue(const QString& key, const QVariant& value);

    // Reporters: View ▸ Show … switches each on or off, kept by class name in "visibleReporters".

    bool isReporterVisible(const GSReporterPlugin& reporter) const;
    /// Stores the choice, checks the menu item and redraws every window.
    void setReporterVisible(const GSReporterPlugin& reporter, bool visible);

    // Class lookup

    /// Makes `value` (a factory, an object) answer for `name`.
    void registerClass(std::string name, std::any value);
    /// The value registered for `name`; none when absent (as for any class the host does not have).
    [[nodiscard]] std::optional<std::any> classNamed(std::string_view name) const;

    // Plug-ins

    PluginLoader& pluginLoader() { return *pluginLoader_; }
    /// At quit, after the event loop: tells every plug-in (willTerminate), then drains and cancels the background
    /// work through its one registry while events still run, so that work waiting for this thread is served.
    void willTerminate();

Q_SIGNALS:
    void documentsDidChange();
    void windowDidBecomeKey(QWidget* window);
    void applicationDidBecomeActive();

private:
    GSApplication();
    ~GSApplication() override;
    void buildMainMenu();
    void focusChanged();
    void remember(const std::filesystem::path& path);
    void runOpenPanel();
    void registerScriptingFunctions();
    void updateReporterMenuItems();
    void saveDocumentAs(GSDocument& document);
    /// The settings over the user's settings file; none, with the reason logged and shown, when it is refused.
    std::unique_ptr<QSettings> openSettings();

    int buildNumber_ = defaultBuildNumber;
    std::vector<std::shared_ptr<GSDocument>> documents_;
    MainMenu* mainMenu_;
    QUndoGroup* undoGroup_;
    std::unique_ptr<QSettings> defaults_; ///< none when the file was refused
    QVariantMap unsavedDefaults_;         ///< what is set while it is refused, for this run only
    std::unique_ptr<PluginLoader> pluginLoader_;
    std::map<std::string, std::any, std::less<>> classes_;
    QPointer<QWidget> keyWindow_;
    QPointer<GSWindowController> lastFontWindow_;
    int beepCount_ = 0;
    QAction* reportersSeparator_ = nullptr;
    std::vector<QAction*> reporterItems_;
};

} // namespace quorvel::host

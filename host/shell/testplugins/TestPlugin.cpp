// A plug-in that takes every role the host offers, so the shell's tests can check how it is loaded and where its
// pieces show up. What it saw is kept in the host's class registry under "ShellTest.*".

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

#include "host/NotificationCenter.hpp"
#include "host/shell/GSApplication.hpp"
#include "host/shell/GSCallbackHandler.hpp"
#include "host/shell/GSPlugin.hpp"
#include "host/shell/PluginRegistry.hpp"

using namespace quorvel::host;

namespace {

// Being function-local, the log exists by the time the plug-in's constructor writes "init" to it.
// loadPlugin hands out its address, so a test reads the entries as they grow and not a copy taken
// at loading.
std::vector<std::string>& events() {
    static std::vector<std::string> log;
    return log;
}

int& drawnCells() {
    static int count = 0;
    return count;
}

// The view is made on the first request and held by a QPointer. When a parent widget has already
// destroyed it, the pointer is null, so the destructor's delete does nothing and another call of
// theView() builds a new one.
class TestPalette final : public GSPaletteView {
public:
    explicit TestPalette(std::string text) : text_(std::move(text)) {}
    ~TestPalette() override { delete view_; }
    std::string title() const override { return "Test Palette"; }
    int sortID() const override { return 5; }
    int minHeight() const override { return 40; }
    int maxHeight() const override { return 90; }
    int currentHeight() const override { return 300; } // above the maximum: the host keeps it at 90
    QWidget* theView() override {
        if (!view_) {
            view_ = new QLabel(QString::fromStdString(text_));
            // A list that opens with a heading, as a list of dated versions does; a chosen entry says so.
            auto* list = new QListWidget(view_);
            (new QVBoxLayout(view_))->addWidget(list);
            auto* heading = new QListWidgetItem(QStringLiteral("Heading"), list);
            // Enabled but not selectable, so a count of the entries that can be chosen passes over
            // it: the heading is row 0, entry 1 is "First" in row 1 and entry 2 is "Second" in row
            // 2.
            heading->setFlags(Qt::ItemIsEnabled);
            new QListWidgetItem(QStringLiteral("First"), list);
            new QListWidgetItem(QStringLiteral("Second"), list);
            // Goes to stderr, so a process that started the host can tell that a click was
            // delivered as a click and did not merely change the selection.
            QObject::connect(list, &QListWidget::itemClicked, [](QListWidgetItem* item) {
                std::fprintf(stderr, "ShellTest: chose %s\n", qPrintable(item->text()));
            });
        }
        return view_;
    }

private:
    std::string text_;
    QPointer<QLabel> view_;
};

class TestTool final : public GlyphsPathPlugin {
public:
    std::string title() const override { return "Test Tool"; }
    std::string trigger() const override { return "t"; }
    void willActivate() override { events().push_back("tool:activate"); }
};

class TestReporter final : public GSReporterPlugin {
public:
    std::string className() const override { return "TestReporter"; }
    std::string title() const override { return "Test Reporter"; }
    // Adds one entry per drawing call, so repaints lengthen the log and the number of entries says
    // nothing about how many layers were shown.
    void drawForegroundForLayer(QPainter& painter, const GSLayer&, const GSGraphicView&) override {
        painter.drawLine(QPointF(0, 0), QPointF(100, 100));
        events().push_back("reporter:draw");
    }
};

class TestInspector final : public GSInspectorViewController {
public:
    ~TestInspector() override { delete view_; }
    QWidget* view() override {
        if (!view_) {
            view_ = new QLabel(QStringLiteral("Test Inspector"));
        }
        return view_;
    }
    // Logs only how many layers came in: two give "inspector:2", an empty selection gives
    // "inspector:0".
    void setRepresentedLayers(const std::vector<std::shared_ptr<GSLayer>>& layers) override {
        events().push_back("inspector:" + std::to_string(layers.size()));
    }

private:
    QPointer<QLabel> view_;
};

// The constructor, interfaceVersion and loadPlugin each log their call, so the log shows the order
// in which the host makes them. The roles, menu items and observer are registered in loadPlugin
// alone.
class TestPlugin final : public GSPlugin {
public:
    TestPlugin() { events().push_back("init"); }

    int interfaceVersion() const override {
        events().push_back("interfaceVersion");
        return 1;
    }

    void loadPlugin() override {
        events().push_back("loadPlugin " + bundle().infoValue("CFBundleVersion").value_or("?") + " " +
                           bundle().infoValue("CFBundleShortVersionString").value_or("?"));
        auto& app = GSApplication::shared();
        // These are pointers, so a reader has to ask for exactly std::vector<std::string>* here
        // and int* below for std::any_cast to succeed.
        app.registerClass("ShellTest.events", &events());
        app.registerClass("ShellTest.drawnCells", &drawnCells());
        // The singletons as this library sees them: the tests compare them with their own.
        app.registerClass("ShellTest.singletons",
                          std::vector<const void*>{&NotificationCenter::defaultCenter(), &GSApplication::shared(),
                                                   &PluginRegistry::shared(), &GSCallbackHandler::shared()});

        auto& roles = PluginRegistry::shared();
        // Looked up once while loading. The factory below captures a copy, so each palette it
        // makes shows this text without going back to the bundle.
        const auto greeting = bundle().localizedString("greeting", "Messages", "(missing)");
        roles.registerPalette("TestPalette", [greeting] { return std::make_unique<TestPalette>(greeting); });
        roles.registerTool("TestTool", [] { return std::make_unique<TestTool>(); });
        roles.registerInspector("TestInspector", [] { return std::make_unique<TestInspector>(); });
        // The roles above are registered as factories that make a new object per call. The
        // reporter is a single shared object, so state added to it would be common to everything
        // it draws in.
        roles.registerReporter(std::make_shared<TestReporter>());
        GSCallbackHandler::addCallback(
            [](const GSCallbackArguments& arguments) {
                ++drawnCells();
                arguments.painter->fillRect(QRectF(arguments.rect.topLeft(), QSizeF(6, 6)), Qt::red);
            },
            GSDrawFontViewCallbackName);
        GSCallbackHandler::registerShortcutCommand(
            "Test Command", "Shell Test", "org.quorvel.ShellTest.Command", [] { events().push_back("command"); }, &app,
            "k", Qt::ControlModifier | Qt::AltModifier);

        // The product menu after "Revert to Saved" in the tag-3 menu; a hidden item and a separator atop tag 13.
        QMenu* file = app.mainMenu().submenuWithTag(MainMenu::fileTag);
        auto* product = new QAction(QStringLiteral("Shell Test"), file);
        MainMenu::setActionName(product, "showShellTest:");
        MainMenu::setValidator(product, [] { return GSApplication::shared().currentFontDocument() != nullptr; });
        // The + 1 puts the item directly behind the one it looks for: with "Revert to Saved" at
        // index 4, the product menu goes to 5.
        MainMenu::insertItem(file, product,
                             MainMenu::indexOfItem(file, MainMenu::itemWithAction(file, "revertDocumentToSaved:")) + 1);
        QMenu* view = app.mainMenu().submenuWithTag(MainMenu::viewTag);
        auto* navigation = new QAction(QStringLiteral("Shell Test Navigation"), view);
        navigation->setVisible(false);
        MainMenu::insertItem(view, navigation, 0);
        auto* separator = new QAction(view);
        separator->setSeparator(true);
        // Relies on the hidden item having gone in at 0 first: index 1 then falls between it and
        // whatever opened the menu before.
        MainMenu::insertItem(view, separator, 1);

        // Answers from inside the handler. A test that posts the ping and observes the pong
        // thereby learns that both libraries use one notification centre and that a post made
        // during another one is delivered.
        NotificationCenter::defaultCenter().addObserver("ShellTestPing", nullptr, [](const Notification&) {
            NotificationCenter::defaultCenter().post("ShellTestPong");
        });
    }
};

} // namespace

QUORVEL_PRINCIPAL_CLASS(TestPlugin)

/*
 * Drives the embedded Python interpreter from C++ and checks that calls, values, errors and edits
 * cross between the two. Host functions are registered by name with GSScripting and reached from
 * scripts through the quorvel_host module, where fonts, glyphs and layers are passed as ids and
 * names. The interpreter is one for the whole process, so functions and script variables outlive
 * the line, and also the test, that made them. Results of asynchronous functions need the main
 * event loop to turn, which is why those tests wait by processing events.
 */
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include "host/GSAnchor.hpp"
#include "host/GSFont.hpp"
#include "host/GSFontMaster.hpp"
#include "host/GSGlyph.hpp"
#include "host/GSLayer.hpp"
#include "host/GSNode.hpp"
#include "host/GSPath.hpp"
#include "host/shell/FontScripting.hpp"
#include "host/shell/GSApplication.hpp"
#include "host/shell/GSDocument.hpp"
#include "host/shell/GSScripting.hpp"
#include "testing/EndMark.hpp"
#include "testing/ShellTestSupport.hpp"
#include "testing/SmallFont.hpp"

namespace quorvel::host {
namespace {

// Runs the code in the shared interpreter, where names set by one call are there for the next, and
// returns what was printed together with an error's text. A wrong outcome is a non-fatal failure
// that shows this text, so the calling test goes on and can still compare the output.
std::string run(const std::string& code, bool expectSuccess = true) {
    std::string output;
    EXPECT_EQ(GSScripting::shared().execute(code, output), expectSuccess) << output;
    return output;
}

TEST(ScriptingTest, FunctionsAreCalledFromCppAndPythonWithValuesConvertedBothWays) {
    auto& scripting = GSScripting::shared();
    // Hands the argument list back as it came, so one call tests the conversion in both
    // directions.
    scripting.registerFunction("Test.echo", [](const QVariantList& arguments) { return QVariant(arguments); });
    scripting.registerFunction("Test.add", [](const QVariantList& arguments) {
        return QVariant(arguments.value(0).toLongLong() + arguments.value(1).toLongLong());
    });
    EXPECT_EQ(scripting.call("Test.add", {2, 3}).toLongLong(), 5);
    // A lone expression prints its value as at Python's prompt, without print().
    EXPECT_EQ(run("quorvel_host.call('Test.add', 2, 3)"), "5\n");
    // True stays a bool and 2.5 a float beside the integer 1, None and non-ASCII text survive, and
    // the two arguments return as a list.
    EXPECT_EQ(run("print(quorvel_host.call('Test.echo', {'a': [1, 2.5, None, True, 'é']}, 'x'))"),
              "[{'a': [1, 2.5, None, True, 'é']}, 'x']\n");
    EXPECT_EQ(run("for n in range(2):\n    print(n)\n"), "0\n1\n"); // several statements run as a script
    EXPECT_EQ(run("quorvel_host.call('GSApplication.buildNumber')"),
              std::to_string(GSApplication::shared().buildNumber()) + "\n");
    EXPECT_NE(run("'Test.add' in quorvel_host.functions()").find("True"), std::string::npos);
}

TEST(ScriptingTest, ErrorsReachTheCallerAndTheInterpreterKeepsWorking) {
    auto& scripting = GSScripting::shared();
    // Registered here as well so that the test can run alone; registering a name a second time is
    // accepted.
    scripting.registerFunction("Test.echo", [](const QVariantList& arguments) { return QVariant(arguments); });
    // C++ callers get an exception, while a script gets a failed line whose text names the
    // function.
    EXPECT_THROW(scripting.call("Test.absent"), GSScripting::Error);
    EXPECT_NE(run("quorvel_host.call('Test.absent')", false).find("no function “Test.absent”"), std::string::npos);
    // Values the host cannot take, each refused with a message.
    for (const char* value : {"object()", "{1: 'a'}", "2 ** 70", "(lambda l: l.append(l) or l)([])",
                              "(lambda d: d.update(x=d) or d)({})"}) {
        SCOPED_TRACE(value);
        const auto output = run(std::string("quorvel_host.call('Test.echo', ") + value + ")", false);
        // object() has no counterpart, {1: 'a'} has a key that is no string, and 2 ** 70 does not
        // fit in 64 bits. The two lambdas build a list and a dict that contain themselves, where a
        // conversion that just followed the values would not end.
        EXPECT_TRUE(output.find("cannot be passed") != std::string::npos ||
                    output.find("keys must be strings") != std::string::npos ||
                    output.find("OverflowError") != std::string::npos)
            << output;
    }
    // Nesting as such is accepted; the returned list of arguments has one element, hence 1.
    EXPECT_EQ(run("print(len(quorvel_host.call('Test.echo', [[[[1]]]])))"), "1\n");
    const auto division = run("1/0", false);
    EXPECT_NE(division.find("ZeroDivisionError"), std::string::npos);
    EXPECT_NE(division.find("File \"<console>\", line 1"), std::string::npos) << division;
    EXPECT_EQ(division.find("in run"), std::string::npos) << division; // no frame of the host's runner
    EXPECT_NE(run("def broken(:", false).find("SyntaxError"), std::string::npos);
    // Neither ends the host: they are errors of the line, shown as text.
    EXPECT_NE(run("raise SystemExit(3)", false).find("SystemExit"), std::string::npos);
    EXPECT_NE(run("import sys; sys.exit()", false).find("SystemExit"), std::string::npos);
    EXPECT_NE(run("raise KeyboardInterrupt", false).find("KeyboardInterrupt"), std::string::npos);
    // A C++ exception crosses into Python as a RuntimeError with the text of what().
    scripting.registerFunction("Test.throws", [](const QVariantList&) -> QVariant { throw std::logic_error("inner"); });
    EXPECT_NE(run("quorvel_host.call('Test.throws')", false).find("RuntimeError: inner"), std::string::npos);
    EXPECT_EQ(run("x = 1\nprint(x + 1)"), "2\n"); // the namespace survives errors
}

TEST(ScriptingTest, TheConsoleRunsALineAndShowsItsOutputOrItsError) {
    auto* console = GSScripting::shared().showConsole();
    ASSERT_TRUE(console);
    auto* input = console->findChild<QLineEdit*>();
    auto* output = console->findChild<QPlainTextEdit*>();
    ASSERT_TRUE(input && output);
    // The console may hold text from an earlier showing, and the check below compares from the
    // start.
    output->clear();
    for (const char* line : {"6 * 7", "undefined_name"}) {
        input->setText(QString::fromUtf8(line));
        // Emitting the signal stands for pressing Return without needing the keyboard focus, and
        // the line has run when the emit returns.
        Q_EMIT input->returnPressed();
    }
    const auto text = output->toPlainText();
    EXPECT_TRUE(input->text().isEmpty());
    // A prefix is compared because the wording of the traceback after the second prompt is
    // Python's.
    EXPECT_TRUE(text.startsWith(QStringLiteral(">>> 6 * 7\n42\n>>> undefined_name\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("NameError"))) << text.toStdString();
    console->close();
}

// An endless loop typed into the console is stopped by its Stop button; the console and the interpreter go on.
TEST(ScriptingTest, TheConsolesStopInterruptsAnEndlessLoop) {
    auto* console = GSScripting::shared().showConsole();
    auto* input = console->findChild<QLineEdit*>();
    auto* output = console->findChild<QPlainTextEdit*>();
    auto* stop = console->findChild<QPushButton*>(QStringLiteral("stop"));
    ASSERT_TRUE(input && output && stop);
    output->clear();
    EXPECT_FALSE(stop->isEnabled());
    // Pressed from the event loop, which runs only while the loop does.
    std::function<void()> pressStop = [&] {
        // The button is enabled only while code runs, so a call that comes too early queues itself
        // again and the click lands inside the loop. pressStop is captured by reference and has to
        // outlive its queued calls.
        if (stop->isEnabled()) {
            stop->click();
        } else {
            QTimer::singleShot(0, pressStop);
        }
    };
    // Queued before the line is run, since the emit below does not return until the loop has been
    // stopped.
    QTimer::singleShot(0, pressStop);
    input->setText(QStringLiteral("while True: pass"));
    // Python is busy in the endless loop here while the console still lets events through; without
    // them the timer would not fire and the test would hang.
    Q_EMIT input->returnPressed();
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_FALSE(GSScripting::shared().isRunningInterruptibly());
    const auto text = output->toPlainText();
    EXPECT_TRUE(text.startsWith(QStringLiteral(">>> while True: pass\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("KeyboardInterrupt"))) << text.toStdString();
    input->setText(QStringLiteral("6 * 7"));
    Q_EMIT input->returnPressed();
    // The widget's text ends without the newline that run() returns after printed output.
    EXPECT_TRUE(output->toPlainText().endsWith(QStringLiteral(">>> 6 * 7\n42"))) << output->toPlainText().toStdString();
    GSScripting::shared().interrupt(); // nothing runs: nothing happens
    // An interrupt remembered from the idle call would strike this line instead.
    EXPECT_EQ(run("print(1)"), "1\n");
    console->close();
}

// A folder added while the interpreter runs (a plug-in bundle's resources) is searched for modules at once.
TEST(ScriptingTest, ModulesOfAnAddedFolderCanBeImported) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    {
        // The inner block closes the file, which writes its bytes out before Python looks for the
        // module.
        QFile module(folder.filePath(QStringLiteral("added_module_for_test.py")));
        ASSERT_TRUE(module.open(QIODevice::WriteOnly));
        module.write("def answer():\n    return 42\n");
    }
    std::string output;
    EXPECT_TRUE(GSScripting::shared().execute("import sys", output)); // the interpreter runs
    // Shows that the module is found nowhere else. Python does not keep a failed import, so the
    // same statement searches again once the folder is added.
    EXPECT_FALSE(GSScripting::shared().execute("import added_module_for_test", output));
    GSScripting::shared().addModuleFolder(folder.path().toStdString());
    EXPECT_TRUE(
        GSScripting::shared().execute("import added_module_for_test\nprint(added_module_for_test.answer())", output))
        << output;
    // execute() replaces the string: the error text of the failed import is gone.
    EXPECT_EQ(output, "42\n");
}

// Scripts reach the open fonts through the font classes: they read glyphs, layers, paths and nodes, edit them as
// one undo step, save, and get clear errors for what does not resolve.
TEST(ScriptingTest, ScriptsReadAndEditTheOpenFontsThroughTheModel) {
    QUORVEL_REQUIRE_FONT_FIXTURES(fixtures);
    QTemporaryDir directory;
    // A copy, since the script saves over the file.
    const auto path = testing::copyFixture(fixtures, "GlyphsUnitTestSans3.glyphs", directory);
    auto& application = GSApplication::shared();
    auto document = application.openDocument(path, false);
    auto font = document->font();
    auto glyph = font->glyphForName("A");
    const auto master = font->fontMasters().front();

    // These names serve the rest of the test. fonts()[-1] is the font opened last, and node is the
    // second node of the first path, the one held in C++ as editedNode.
    run("f = quorvel_host.fonts()[-1]\nf_name = f.familyName\nlayer = f.glyphs['A'].layers[0]\n"
        "node = layer.paths[0].nodes[1]");
    EXPECT_EQ(run("print(f.familyName, f.unitsPerEm, len(f.glyphs) == " + std::to_string(font->countOfGlyphs()) + ")"),
              font->familyName().value_or("") + " " + std::to_string(font->unitsPerEm()) + " True\n");
    EXPECT_EQ(run("print(f.masters[0].id, layer.id, layer.associatedMasterId)"),
              master->id() + " " + glyph->objectInLayersAtIndex(0)->layerId() + " " +
                  glyph->objectInLayersAtIndex(0)->associatedMasterId() + "\n");
    EXPECT_EQ(run("print([g.name for g in f.glyphs][:2], 'A' in f.glyphs)"),
              "['" + font->glyphAtIndex(0)->name().value_or("") + "', '" + font->glyphAtIndex(1)->name().value_or("") +
                  "'] True\n");

    // The script's layer is the model's first layer of "A"; it is edited through the model.
    auto edited = glyph->objectInLayersAtIndex(0);
    // Both the script and the expected text below read the first anchor, so there has to be one.
    ASSERT_FALSE(edited->anchors().empty());
    EXPECT_EQ(run("print(len(layer.anchors), len(layer.components), layer.anchors[0])"),
              std::to_string(edited->anchors().size()) + " " + std::to_string(edited->components().size()) +
                  " <Anchor '" + edited->anchors()[0]->name().value_or("") + "'>\n");
    auto editedNode = edited->paths().at(0)->nodes().at(1);
    const QPointF start = editedNode->position();
    const double width = edited->width();
    // Each line run is one undo step: its edits close as one group when the event loop turns.
    run("x, y = node.position\nnode.position = (x + 5, y)\nnode.position = (x + 10, y - 5)");
    // The wait also closes the first group before the width changes; without it both edits could
    // end up in one step.
    ASSERT_TRUE(testing::processEventsUntil([&] { return document->undoStack()->count() == 1; }));
    EXPECT_EQ(document->undoStack()->undoText(), QStringLiteral("Move Node"));
    run("layer.width = layer.width + 7");
    // Both assignments count from the x and y read at the start, so the second one wins: (10, -5)
    // from the start, not (15, -5).
    EXPECT_EQ(editedNode->position(), start + QPointF(10, -5));
    EXPECT_EQ(edited->width(), width + 7);
    // int() suits whole coordinates; Python finds 10 equal to 10.0, so the number type does not
    // matter.
    EXPECT_EQ(run("print(node.position == (" + std::to_string(int(start.x()) + 10) + ", " +
                  std::to_string(int(start.y()) - 5) + "))"),
              "True\n");
    ASSERT_TRUE(testing::processEventsUntil([&] { return document->undoStack()->count() == 2; }));
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_EQ(document->undoStack()->undoText(), QStringLiteral("Change Width"));
    // Two undos take back the width and then the move. The single redo after them brings back the
    // move alone, so that is what gets saved.
    document->undoStack()->undo();
    document->undoStack()->undo();
    EXPECT_EQ(editedNode->position(), start);
    EXPECT_EQ(edited->width(), width);
    document->undoStack()->redo();

    run("f.save()");
    EXPECT_FALSE(document->isDocumentEdited());
    // A font read afresh from disk, so the check sees the file and not the model in memory.
    const auto reopened = GSFont::open(path);
    EXPECT_EQ(reopened->glyphForName("A")->objectInLayersAtIndex(0)->paths().at(0)->nodes().at(1)->position(),
              start + QPointF(10, -5));

    // What does not resolve fails the line with a message and changes nothing.
    const struct {
        // Cases written with f and layer go through the script classes. Those with
        // quorvel_host.call pass raw arguments, for GSNode.setPosition the font's id, glyph name,
        // layer id, path index, node index, x and y, and so reach the checks of the host functions
        // directly. The case that prints before it raises shows that output from before an error
        // is kept.
        const char* code;
        const char* message;
    } errors[] = {
        {"f.glyphs['no-such-glyph']", "KeyError"},
        {"print('no-such-glyph' in f.glyphs, 'A' in f.glyphs)\nraise ValueError", "False True\nTraceback"},
        {"f.glyphs[3.5]", "must be a string"},
        {"layer.paths[0].nodes[999]", "IndexError"},
        {"quorvel_host.call('GSNode.setPosition', f._id, 'A', layer.id, 0, 999, 1, 1)", "no node at index 999"},
        {"quorvel_host.call('GSNode.setPosition', f._id, 'A', layer.id, 0, 1, 'x', 1)", "must be a number"},
        {"quorvel_host.call('GSLayer.setWidth', f._id, 'A', 'no-layer', 1)", "has no layer “no-layer”"},
        {"quorvel_host.call('GSGlyph.info', f._id)", "needs 2 arguments"},
        {"quorvel_host.call('GSFont.info', 12345)", "no longer open"},
    };
    for (const auto& error : errors) {
        SCOPED_TRACE(error.code);
        EXPECT_NE(run(error.code, false).find(error.message), std::string::npos);
    }
    // None of the refused edits moved the node: it is still where the redo left it.
    EXPECT_EQ(editedNode->position(), start + QPointF(10, -5));

    application.closeDocument(*document, false);
    // Drops the test's own reference, so that it does not keep the closed document alive.
    document.reset();
    testing::deleteClosedWindows();
    // The script's f goes by an id, which stops resolving once the document is closed, so using it
    // is an error of the line.
    EXPECT_NE(run("f.familyName", false).find("no longer open"), std::string::npos);
    // A font opened later (its document may take the closed one's memory) is not the closed font.
    auto later = application.openDocument(path, false);
    EXPECT_NE(run("f.familyName", false).find("no longer open"), std::string::npos);
    // Comparing still works on a closed font: f differs from the new one although file and family
    // name are the same.
    EXPECT_EQ(run("print(quorvel_host.fonts()[-1] == f, quorvel_host.fonts()[-1].familyName == f_name)"),
              "False True\n");
    application.closeDocument(*later, false);
    testing::deleteClosedWindows();
}

// A font open in no document, lent to scripts: read like an open font under one id however often it is lent,
// never edited, and gone with the last release.
// quorvel_host.font() is the font window's font also while the console is in front.
TEST(ScriptingTest, TheCurrentFontIsTheLastFontWindowsWhileTheConsoleIsInFront) {
    QUORVEL_REQUIRE_FONT_FIXTURES(fixtures);
    QTemporaryDir directory;
    auto& application = GSApplication::shared();
    auto document = application.openDocument(testing::copyFixture(fixtures, "GlyphsUnitTestSans3.glyphs", directory));
    auto* window = document->windowController();
    window->activateWindow();
    // The window system activates windows in its own time, so the test waits before it relies on
    // the key window.
    ASSERT_TRUE(testing::processEventsUntil([&] { return application.keyWindowController() == window; }));
    const std::string expected = "print(quorvel_host.font().familyName)";
    const std::string familyName = document->font()->familyName().value_or("") + "\n";
    EXPECT_EQ(run(expected), familyName);
    auto* console = GSScripting::shared().showConsole();
    console->activateWindow();
    ASSERT_TRUE(testing::processEventsUntil([&] { return QApplication::activeWindow() == console; }));
    EXPECT_EQ(application.currentFontDocument(), nullptr) << "the console is the key window";
    // currentFontDocument() is null at this point, so font() cannot rest on it and has to know the
    // last font window.
    EXPECT_EQ(run(expected), familyName);
    console->close();
    application.closeDocument(*document, false);
    testing::deleteClosedWindows();
}

TEST(ScriptingTest, AReadOnlyFontIsReadUnderOneIdUntilItsLastRelease) {
    (void)GSApplication::shared(); // registers the font functions
    const auto font = GSFont::fromFileText(fixtures::smallFontText);
    int reads = 0;
    // The host reads the lent font through this function, which gets the work to do as body; the
    // counter shows that reads take this way.
    const auto reader = [&](const std::function<QVariant(const GSFont&)>& body) {
        ++reads;
        return body(*font);
    };
    const auto id = retainReadOnlyScriptingFont(font.get(), reader);
    // Lending the same font again gives the same id and adds a second hold. The script's release
    // below leaves one, so reading still works; the C++ release after it leaves none, and the id
    // stops resolving.
    EXPECT_EQ(retainReadOnlyScriptingFont(font.get(), reader), id);
    // The font is in no document, so the script builds its Font from the id itself.
    run("f = quorvel_host.Font(" + std::to_string(id) + ")");
    EXPECT_EQ(run("print(f.familyName, f.glyphs['A'].layers[0].width, 'A' in f.glyphs, 'B' in f.glyphs)"),
              font->familyName().value_or("") + " 500.0 True False\n");
    EXPECT_GT(reads, 0);
    for (const char* edit : {"f.glyphs['A'].layers[0].width = 1", "f.save()"}) {
        EXPECT_NE(run(edit, false).find("read-only"), std::string::npos) << edit;
    }
    // The refused assignment left the model's width as it was.
    EXPECT_EQ(font->glyphForName("A")->objectInLayersAtIndex(0)->width(), 500);
    run("quorvel_host.call('GSFont.releaseReadOnly', f._id)");
    // PrintToString puts the name in quotes, which for a plain name is a valid Python literal too.
    EXPECT_EQ(run("print(f.familyName == " + ::testing::PrintToString(font->familyName().value_or("")) + ")"),
              "True\n");
    releaseReadOnlyScriptingFont(id);
    EXPECT_NE(run("f.familyName", false).find("no longer open"), std::string::npos);
}

// A plug-in adds methods to the script classes Glyph and Layer, as a category adds them to the editor's classes:
// called with the glyph (and layer) first, then the script's arguments; other names stay unknown attributes.
TEST(ScriptingTest, PluginsAddMethodsToGlyphsAndLayers) {
    QTemporaryDir directory;
    const auto path = std::filesystem::path(directory.path().toStdString()) / "Small.glyphs";
    QFile file(QString::fromStdString(path.string()));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(fixtures::smallFontText.data(), static_cast<qint64>(fixtures::smallFontText.size()));
    // Closed before the document is opened, so that the whole text is on disk.
    file.close();
    auto& application = GSApplication::shared();
    auto document = application.openDocument(path, false);
    auto& scripting = GSScripting::shared();
    // The arguments are the document's id, the glyph's name and then the script's own, which gives
    // the family name followed by /A/x. The document is looked up by its id at each call, so the
    // registered function, which outlives this test, holds no document.
    scripting.registerFunction(glyphMethodFunctionName("testNamed"), [](const QVariantList& arguments) {
        const auto document = documentWithScriptingId(arguments.value(0).toULongLong());
        return QVariant(QString::fromStdString(document->font()->familyName().value_or("")) + "/" +
                        arguments.value(1).toString() + "/" + arguments.value(2).toString());
    });
    // For a layer the third argument is the layer's id, which is looked up within the named glyph.
    scripting.registerFunction(layerMethodFunctionName("testWidth"), [](const QVariantList& arguments) {
        const auto document = documentWithScriptingId(arguments.value(0).toULongLong());
        const auto glyph = document->font()->glyphForName(arguments.value(1).toString().toStdString());
        return QVariant(glyph->layerForId(arguments.value(2).toString().toStdString())->width());
    });
    run("g = quorvel_host.fonts()[-1].glyphs['A']");
    EXPECT_EQ(run("print(g.testNamed('x'), g.layers[0].testWidth())"),
              document->font()->familyName().value_or("") + "/A/x 500.0\n");
    // A method stays with the class it was added to: testWidth is unknown to a glyph, and
    // testNamed to a layer and to the font.
    for (const char* absent : {"g.testWidth()", "g.layers[0].testNamed('x')", "g._key2", "g.font.testNamed"}) {
        EXPECT_NE(run(absent, false).find("AttributeError"), std::string::npos) << absent;
    }
    application.closeDocument(*document, false);
    document.reset();
    testing::deleteClosedWindows();
}

TEST(ScriptingTest, AsynchronousFunctionsCompleteOnTheMainThreadOnce) {
    auto& scripting = GSScripting::shared();
    // The registered function keeps a reference to this thread object, so Test.later may be called
    // only while this test runs.
    std::thread worker;
    scripting.registerAsyncFunction("Test.later",
                                    [&worker](const QVariantList& arguments, GSScripting::Completion completion) {
                                        // Assigning to a std::thread that is still joinable ends
                                        // the program, so the worker of one call has to be joined
                                        // before the next call.
                                        worker = std::thread([arguments, completion] {
                                            completion(arguments.value(0).toLongLong() * 2, std::nullopt);
                                            completion(-1, "a second completion is ignored");
                                        });
                                    });
    // An asynchronous function gives no immediate result, so call() refuses it before it starts; a
    // worker started here would still be joinable at the next call.
    EXPECT_THROW(scripting.call("Test.later", {1}), GSScripting::Error);

    bool onMainThread = false;
    std::optional<QVariant> result;
    scripting.callAsync("Test.later", {21}, [&](QVariant value, std::optional<std::string> error) {
        onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        result = error ? QVariant() : value;
    });
    // Joining before events are processed works because a completion does not wait for the main
    // thread to take its result.
    worker.join();
    ASSERT_TRUE(testing::processEventsUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(onMainThread);
    // 21 doubled; -1 would mean that the second completion had won.
    EXPECT_EQ(result->toLongLong(), 42);

    run("box = []\nquorvel_host.call_async('Test.later', lambda r, e: box.append((r, e)), 5)");
    worker.join();
    // The list is polled from Python. The comparison after the wait decides, as it shows both the
    // value, 5 doubled, and that a single completion came.
    testing::processEventsUntil([] {
        std::string output;
        GSScripting::shared().execute("print(len(box))", output);
        return output == "1\n";
    });
    EXPECT_EQ(run("print(box)"), "[(10, None)]\n");

    // What a callback prints, and its error, reach the console, never the host.
    QStringList shown;
    // Declared after the list it serves, so it is destroyed first and takes the connection with
    // it.
    QObject context;
    QObject::connect(&scripting, &GSScripting::asynchronousOutputDidArrive, &context,
                     [&](const QString& text) { shown.push_back(text); });
    // 4 doubled gives "got 8". The printed text and the traceback of the SystemExit arrive
    // together in the first signal.
    run("def report(r, e):\n    print('got', r)\n    raise SystemExit\n"
        "quorvel_host.call_async('Test.later', report, 4)");
    worker.join();
    ASSERT_TRUE(testing::processEventsUntil([&] { return !shown.isEmpty(); }));
    EXPECT_TRUE(shown.front().startsWith("got 8\nTraceback")) << shown.front().toStdString();
    EXPECT_TRUE(shown.front().contains("SystemExit")) << shown.front().toStdString();
    // The traceback shows the script's function without a frame of the host's own.
    EXPECT_FALSE(shown.front().contains("in collect")) << shown.front().toStdString();

    std::optional<std::string> error;
    // Unlike with call(), an unknown name does not throw here: the error comes through the
    // completion.
    scripting.callAsync("Test.absent", {}, [&](QVariant, std::optional<std::string> e) { error = e.value_or(""); });
    ASSERT_TRUE(testing::processEventsUntil([&] { return error.has_value(); }));
    EXPECT_NE(error->find("Test.absent"), std::string::npos);
}

// What a completion captured ends on the main thread, not on the thread that completed it, whichever of the two
// lets go of its copies last.
TEST(ScriptingTest, WhatACompletionHoldsEndsOnTheMainThread) {
    auto& scripting = GSScripting::shared();
    std::thread worker;
    scripting.registerAsyncFunction("Test.elsewhere", [&worker](const QVariantList&, GSScripting::Completion done) {
        worker = std::thread([done] { done(1, std::nullopt); });
    });
    // Which thread drops its copy last is a race, so a single round would prove little.
    for (int round = 0; round < 50; ++round) {
        std::atomic<std::thread::id> endedOn{};
        bool completed = false;
        // The callback alone owns the mark, whose end sets endedOn to the thread it happened on; a
        // default id means that it is still alive.
        scripting.callAsync("Test.elsewhere", {},
                            [&completed, mark = std::make_shared<quorvel::testing::EndMark>(endedOn)](
                                QVariant, std::optional<std::string>) { completed = true; });
        // That the callback has run is not enough, as a copy of it may live a little longer.
        // Waiting for the mark as well keeps endedOn in scope until it has been written.
        ASSERT_TRUE(testing::processEventsUntil(
            [&] { return completed && endedOn.load() != std::thread::id(); }));
        // Needed before the next round assigns a new thread to worker.
        worker.join();
        ASSERT_EQ(endedOn.load(), std::this_thread::get_id()) << "round " << round;
    }
}

} // namespace
} // namespace quorvel::host

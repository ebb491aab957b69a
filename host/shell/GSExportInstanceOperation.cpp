/*
 * Exports one instance by writing the font's text to a temporary folder, running fontmake on it
 * and copying the resulting font to the destination. start() checks the request and launches the
 * child, then returns; the outcome arrives through the event loop in processFinished(). Failures
 * go through fail(), which records the message and emits finished(). The flags cancelled_ and
 * timedOut_ are set before the child is killed and tell processFinished() why it ended. An object
 * serves one run: start() does nothing once a process exists or the run has finished.
 */
#include "host/shell/GSExportInstanceOperation.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStandardPaths>

#include "host/GSCustomParameter.hpp"
#include "host/GSFont.hpp"
#include "host/GSInstance.hpp"
#include "host/Plist.hpp"

namespace quorvel::host {
namespace {

// Limit on how much of the child's output an error message quotes, counted from its end.
constexpr std::size_t outputTailBytes = 2000;

QString qtText(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

GSExportInstanceOperation::GSExportInstanceOperation(Request request, QObject* parent)
    : QObject(parent), request_(std::move(request)) {}

GSExportInstanceOperation::~GSExportInstanceOperation() {
    // The child works inside workDirectory_, which is removed when the members are destroyed after
    // this body, so it is killed and given up to five seconds to end first.
    if (process_ && process_->state() != QProcess::NotRunning) {
        process_->kill();
        process_->waitForFinished(5000);
    }
}

std::optional<std::filesystem::path> GSExportInstanceOperation::fontmakeExecutable() {
    // A variable that is set and not empty decides alone: if it names no regular file the result
    // is none, and PATH is not searched. The error code overload keeps a failed lookup from
    // throwing.
    if (const char* configured = std::getenv("QUORVEL_FONTMAKE"); configured && *configured) {
        std::error_code ec;
        return std::filesystem::is_regular_file(configured, ec) ? std::optional<std::filesystem::path>(configured)
                                                                : std::nullopt;
    }
    const auto found = QStandardPaths::findExecutable(QStringLiteral("fontmake"));
    return found.isEmpty() ? std::nullopt : std::optional<std::filesystem::path>(found.toStdString());
}

std::string GSExportInstanceOperation::instanceFullName(const GSInstance& instance) const {
    std::string family = request_.font->familyName().value_or("");
    // A "familyName" parameter with a text value replaces the font's family name, and the last of
    // several wins. Family "Foo" and instance "Light" give "Foo Light"; with the parameter set to
    // "Bar" they give "Bar Light".
    for (const auto& parameter : instance.customParameters()) {
        if (parameter.name() == "familyName") {
            if (auto value = plist::text(parameter.value())) {
                family = *value;
            }
        }
    }
    return family + " " + instance.name();
}

std::string GSExportInstanceOperation::fontmakeSourceText(const GSFont& font) {
    // fontmake reads variable font settings as static instances at no location, and one of them after the static
    // instances breaks the mapping of the axes ("there must be a mapping for the axis default value"). They say
    // nothing fontmake needs: the variable font is built from the masters.
    std::string text = font.fileText();
    auto root = plist::Value::decode(text);
    auto instances = plist::elementsForKey(root, "instances");
    const auto isSetting = [&](const plist::Value& instance) {
        return plist::textForKey(instance, "type") == "variable";
    };
    // With no variable setting to drop, the text goes out exactly as the font gave it, without
    // being encoded again.
    if (std::none_of(instances.begin(), instances.end(), isSetting)) {
        return text;
    }
    const auto layout = plist::valueForKey(root, "instances");
    std::erase_if(instances, isSetting);
    plist::setValueForKey(root, "instances", plist::makeList(instances, layout ? &*layout : nullptr));
    text.clear();
    root.encode(text);
    return text + "\n";
}

std::optional<std::string> GSExportInstanceOperation::variableFontFileName(const GSInstance& instance) {
    // fontmake names every variable font of a family alike; the setting's own file name keeps two apart. It is
    // the font's text, so it is taken only as one plain file name.
    const auto value = instance.customValueForKey("fileName");
    const auto name = value ? plist::text(*value) : std::nullopt;
    // The length 2 makes the zero character part of the search set; without it the set would end
    // after the slash. So "Foo-VF" becomes "Foo-VF.ttf", while "a/b", ".." and an empty name give
    // none.
    if (!name || name->empty() || *name == "." || *name == ".." ||
        name->find_first_of(std::string_view("/\0", 2)) != std::string::npos) {
        return std::nullopt;
    }
    return *name + ".ttf";
}

void GSExportInstanceOperation::fail(std::string message) {
    // The message and the flag are stored before the signal, so a slot that runs at once already
    // sees the final state.
    error_ = std::move(message);
    finished_ = true;
    Q_EMIT finished();
}

void GSExportInstanceOperation::start() {
    if (process_ || finished_) {
        return;
    }
    if (!request_.font) {
        return fail("There is no font to export.");
    }
    if (request_.format != "otf" && request_.format != "ttf" && request_.format != "variable") {
        return fail("The format “" + request_.format + "” cannot be exported (otf, ttf or variable).");
    }
    const GSInstance* instance = nullptr;
    for (const auto& candidate : request_.font->instances()) {
        // Among instances of the same name the first one is taken.
        if (candidate->name() == request_.instanceName) {
            instance = candidate.get();
            break;
        }
    }
    if (!instance) {
        return fail("The font has no instance named “" + request_.instanceName + "”.");
    }
    const bool variable = request_.format == "variable";
    // One comparison catches both mismatches: the variable format with a static instance, and otf
    // or ttf with a variable font setting.
    if (variable != (instance->type() == GSInstance::Type::variable)) {
        return fail(variable ? "The instance “" + request_.instanceName + "” is not a variable font setting."
                             : "The instance “" + request_.instanceName + "” is a variable font setting.");
    }
    if (variable) {
        // Kept for processFinished(), which falls back to the name fontmake chose when this is
        // empty.
        variableFileName_ = variableFontFileName(*instance);
    }
    const auto fontmake = fontmakeExecutable();
    if (!fontmake) {
        return fail("fontmake is not installed (Debian package fontmake; scripts/install-deps installs it).");
    }

    // QTemporaryDir deletes the folder with this object, so the source and fontmake's output last
    // as long as the operation does, and the result has to be copied out.
    workDirectory_ = std::make_unique<QTemporaryDir>();
    if (!workDirectory_->isValid()) {
        return fail("No temporary folder for the export: " + workDirectory_->errorString().toStdString());
    }
    const std::filesystem::path work = workDirectory_->path().toStdString();
    const auto source = work / "source.glyphs";
    try {
        std::ofstream out(source, std::ios::binary);
        out << fontmakeSourceText(*request_.font);
        // The stream reports a failed write through its state and not by throwing, and flushing
        // brings out buffered errors here. The catch below is for exceptions raised while the text
        // is built. Leaving the block closes the file before the child reads it.
        if (!out.flush()) {
            return fail("The font could not be written to " + source.string());
        }
    } catch (const std::exception& error) {
        return fail(std::string("The font could not be written for the export: ") + error.what());
    }

    process_ = new QProcess(this);
    process_->setProgram(QString::fromStdString(fontmake->string()));
    QStringList arguments{QStringLiteral("-g"), QString::fromStdString(source.string())};
    if (!variable) {
        // The instance is chosen by an anchored pattern of its escaped full name.
        arguments << QStringLiteral("-i")
                  << QStringLiteral("^") + QRegularExpression::escape(qtText(instanceFullName(*instance))) +
                         QStringLiteral("$")
                  << QStringLiteral("--instance-dir") << QString::fromStdString((work / "instance_ufo").string());
    }
    // A variable font setting is the font's one variable font, built from all its masters.
    arguments << QStringLiteral("-o") << qtText(request_.format) << QStringLiteral("--output-dir")
              << QString::fromStdString((work / "out").string()) << QStringLiteral("--master-dir")
              << QString::fromStdString((work / "master_ufo").string());
    process_->setArguments(arguments);
    // Anything the child writes to a relative path also lands in the temporary folder.
    process_->setWorkingDirectory(workDirectory_->path());
    // Merged so that one readAll() later returns both normal and error output for the message.
    process_->setProcessChannelMode(QProcess::MergedChannels);
    connect(process_, &QProcess::finished, this, &GSExportInstanceOperation::processFinished);
    connect(process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
        // QProcess emits no finished() when the program fails to start, so this case must end the
        // run here. Other errors, such as a crash, are left to processFinished().
        if (e == QProcess::FailedToStart && !finished_) {
            fail("fontmake could not be started: " + process_->errorString().toStdString());
        }
    });
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, [this] {
        // The kill only ends the child; the error is reported when processFinished() runs and
        // finds this flag.
        timedOut_ = true;
        process_->kill();
    });
    timer_->start(request_.timeLimit);
    process_->start();
}

void GSExportInstanceOperation::cancel() {
    // With a child running, the failure is reported later by processFinished(); without one, the
    // run fails at once. After the run has finished, its result stays as it was.
    cancelled_ = true;
    if (process_ && process_->state() != QProcess::NotRunning) {
        process_->kill();
    } else if (!finished_) {
        fail("The export was cancelled.");
    }
}

void GSExportInstanceOperation::processFinished(int exitCode, QProcess::ExitStatus status) {
    // A run that has already ended keeps its result and does not emit finished() twice.
    if (finished_) {
        return;
    }
    timer_->stop();
    auto output = process_->readAll().toStdString();
    // Of 2500 bytes, for example, the first 500 are dropped and an ellipsis stands in their place.
    if (output.size() > outputTailBytes) {
        output = "…" + output.substr(output.size() - outputTailBytes);
    }
    // Cancel and time limit are checked before the exit status, because a killed child also ends
    // abnormally and would be reported as a failure of fontmake. Cancel wins when both flags are
    // set.
    if (cancelled_) {
        return fail("The export was cancelled.");
    }
    if (timedOut_) {
        return fail("fontmake did not finish within the time limit and was stopped.");
    }
    if (status != QProcess::NormalExit || exitCode != 0) {
        return fail("fontmake failed (exit code " + std::to_string(exitCode) + "):\n" + output);
    }
    const std::filesystem::path outDirectory = std::filesystem::path(workDirectory_->path().toStdString()) / "out";
    std::error_code ec;
    const std::string extension = request_.format == "variable" ? "ttf" : request_.format;
    std::optional<std::filesystem::path> produced;
    // If the folder is missing, the error code overload yields an empty iteration, and the missing
    // file is reported below together with fontmake's output.
    for (const auto& entry : std::filesystem::directory_iterator(outDirectory, ec)) {
        if (entry.path().extension() == "." + extension) {
            produced = entry.path();
            break;
        }
    }
    if (!produced) {
        return fail("fontmake wrote no ." + extension + " file:\n" + output);
    }
    // This result is not checked by itself: if the folder cannot be made, the copy into it fails
    // and sets the same error code.
    std::filesystem::create_directories(request_.destinationFolder, ec);
    const auto target = request_.destinationFolder /
                        (variableFileName_ ? std::filesystem::path(*variableFileName_) : produced->filename());
    std::filesystem::copy_file(*produced, target, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) {
        return fail("The exported font could not be copied to " + target.string() + ": " + ec.message());
    }
    // Set before the signal, so that slots of finished() can read the path.
    outputPath_ = target;
    finished_ = true;
    Q_EMIT finished();
}

void GSExportInstanceOperation::runSynchronously() {
    start();
    // The process and timer signals are delivered by this loop, and other events are handled
    // meanwhile. If start() failed its checks, finished_ is already set and the loop is skipped.
    while (!finished_) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    }
}

} // namespace quorvel::host

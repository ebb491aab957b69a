#include "host/shell/GSExportInstanceOperation.hpp"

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

constexpr std::size_t outputTailBytes = 2000;

QString qtText(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

GSExportInstanceOperation::GSExportInstanceOperation(Request request, QObject* parent)
    : QObject(parent), request_(std::move(request)) {}

GSExportInstanceOperation::~GSExportInstanceOperation() {
    if (process_ && process_->state() != QProcess::NotRunning) {
        process_->kill();
        process_->waitForFinished(5000);
    }
}

std::optional<std::filesystem::path> GSExportInstanceOperation::fontmakeExecutable() {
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
    for (const auto& parameter : instance.customParameters()) {
        if (parameter.name() == "familyName") {
            if (auto value = plist::text(parameter.value())) {
                family = *value;
            }
        }
    }
    return family + " " + instance.name();
}

void GSExportInstanceOperation::fail(std::string message) {
    error_ = std::move(message);
    finished_ = true;
    emit finished();
}

void GSExportInstanceOperation::start() {
    if (process_ || finished_) {
        return;
    }
    if (!request_.font) {
        return fail("There is no font to export.");
    }
    if (request_.format != "otf" && request_.format != "ttf") {
        return fail("The format “" + request_.format + "” cannot be exported (otf or ttf).");
    }
    const GSInstance* instance = nullptr;
    for (const auto& candidate : request_.font->instances()) {
        if (candidate->name() == request_.instanceName) {
            instance = candidate.get();
            break;
        }
    }
    if (!instance) {
        return fail("The font has no instance named “" + request_.instanceName + "”.");
    }
    const auto fontmake = fontmakeExecutable();
    if (!fontmake) {
        return fail("fontmake is not installed (Debian package fontmake; scripts/install-deps installs it).");
    }

    workDirectory_ = std::make_unique<QTemporaryDir>();
    if (!workDirectory_->isValid()) {
        return fail("No temporary folder for the export: " + workDirectory_->errorString().toStdString());
    }
    const std::filesystem::path work = workDirectory_->path().toStdString();
    const auto source = work / "source.glyphs";
    try {
        std::ofstream out(source, std::ios::binary);
        out << request_.font->fileText();
        if (!out.flush()) {
            return fail("The font could not be written to " + source.string());
        }
    } catch (const std::exception& error) {
        return fail(std::string("The font could not be written for the export: ") + error.what());
    }

    process_ = new QProcess(this);
    process_->setProgram(QString::fromStdString(fontmake->string()));
    // The instance is chosen by an anchored pattern of its escaped full name.
    const auto pattern =
        QStringLiteral("^") + QRegularExpression::escape(qtText(instanceFullName(*instance))) + QStringLiteral("$");
    process_->setArguments({QStringLiteral("-g"), QString::fromStdString(source.string()), QStringLiteral("-i"),
                            pattern, QStringLiteral("-o"), qtText(request_.format), QStringLiteral("--output-dir"),
                            QString::fromStdString((work / "out").string()), QStringLiteral("--master-dir"),
                            QString::fromStdString((work / "master_ufo").string()), QStringLiteral("--instance-dir"),
                            QString::fromStdString((work / "instance_ufo").string())});
    process_->setWorkingDirectory(workDirectory_->path());
    process_->setProcessChannelMode(QProcess::MergedChannels);
    connect(process_, &QProcess::finished, this, &GSExportInstanceOperation::processFinished);
    connect(process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart && !finished_) {
            fail("fontmake could not be started: " + process_->errorString().toStdString());
        }
    });
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, [this] {
        timedOut_ = true;
        process_->kill();
    });
    timer_->start(request_.timeLimit);
    process_->start();
}

void GSExportInstanceOperation::cancel() {
    cancelled_ = true;
    if (process_ && process_->state() != QProcess::NotRunning) {
        process_->kill();
    } else if (!finished_) {
        fail("The export was cancelled.");
    }
}

void GSExportInstanceOperation::processFinished(int exitCode, QProcess::ExitStatus status) {
    if (finished_) {
        return;
    }
    timer_->stop();
    auto output = process_->readAll().toStdString();
    if (output.size() > outputTailBytes) {
        output = "…" + output.substr(output.size() - outputTailBytes);
    }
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
    std::optional<std::filesystem::path> produced;
    for (const auto& entry : std::filesystem::directory_iterator(outDirectory, ec)) {
        if (entry.path().extension() == "." + request_.format) {
            produced = entry.path();
            break;
        }
    }
    if (!produced) {
        return fail("fontmake wrote no ." + request_.format + " file:\n" + output);
    }
    std::filesystem::create_directories(request_.destinationFolder, ec);
    const auto target = request_.destinationFolder / produced->filename();
    std::filesystem::copy_file(*produced, target, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) {
        return fail("The exported font could not be copied to " + target.string() + ": " + ec.message());
    }
    outputPath_ = target;
    finished_ = true;
    emit finished();
}

void GSExportInstanceOperation::runSynchronously() {
    start();
    while (!finished_) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    }
}

} // namespace quorvel::host

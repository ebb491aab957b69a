#pragma once

// The export of one instance of a font as a binary font file, through Debian's fontmake run as a child process.
//
//     GSExportInstanceOperation export_({font, "Light", "ttf", destinationFolder});
//     QObject::connect(&export_, &GSExportInstanceOperation::finished, [&] {
//         if (export_.error()) … else use(*export_.outputPath());
//     });
//     export_.start();                     // or: export_.runSynchronously();
//
// Each operation writes the font's current state to a temporary folder of its own and runs fontmake there (an
// argument list, never a shell line), so several exports of one font may run at once. The child is killed when the
// time limit passes or on cancel(); the error then says so. Main thread; finished() is emitted on it.

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <QObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

namespace quorvel::host {

class GSFont;
class GSInstance;

class GSExportInstanceOperation : public QObject {
    Q_OBJECT

public:
    struct Request {
        std::shared_ptr<const GSFont> font;
        /// The instance's name in the font ("Light").
        std::string instanceName;
        /// "otf" or "ttf" for a static instance, "variable" for a variable font setting (a .ttf).
        std::string format = "otf";
        std::filesystem::path destinationFolder;
        std::chrono::milliseconds timeLimit = std::chrono::minutes(5);
    };

    explicit GSExportInstanceOperation(Request request, QObject* parent = nullptr);
    ~GSExportInstanceOperation() override;

    /// The fontmake to run: $QUORVEL_FONTMAKE when set, else fontmake from PATH; none when not found.
    static std::optional<std::filesystem::path> fontmakeExecutable();

    void start();
    void cancel();
    /// Starts and waits (processing events) until finished.
    void runSynchronously();

    bool isFinished() const { return finished_; }
    /// The exported font, after a successful run.
    const std::optional<std::filesystem::path>& outputPath() const { return outputPath_; }
    /// Why the export failed (missing fontmake, unknown instance, fontmake's own error, time limit, cancel).
    const std::optional<std::string>& error() const { return error_; }

Q_SIGNALS:
    void finished();

private:
    void fail(std::string message);
    void processFinished(int exitCode, QProcess::ExitStatus status);
    std::string instanceFullName(const GSInstance& instance) const;
    /// The font's text as fontmake is given it: without variable font settings.
    static std::string fontmakeSourceText(const GSFont& font);
    /// The file name a variable font setting asks for ("fileName"), when it is one plain name.
    static std::optional<std::string> variableFontFileName(const GSInstance& instance);

    Request request_;
    std::unique_ptr<QTemporaryDir> workDirectory_;
    QProcess* process_ = nullptr;
    QTimer* timer_ = nullptr;
    bool finished_ = false;
    bool cancelled_ = false;
    bool timedOut_ = false;
    std::optional<std::filesystem::path> outputPath_;
    std::optional<std::string> error_;
    std::optional<std::string> variableFileName_;
};

} // namespace quorvel::host

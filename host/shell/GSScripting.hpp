#pragma once

// The scripting surface of the host: named class methods that plug-ins register, callable from C++ and from Python
// through an embedded interpreter (module `quorvel_host`), with a small console window.
//
//     auto& scripting = GSScripting::shared();
//     scripting.registerFunction("QuorvelInterface.version", [](const QVariantList&) { return QVariant("1.0"); });
//     scripting.registerAsyncFunction("QuorvelInterface.loadVersion",
//         [](const QVariantList& args, GSScripting::Completion done) { … done(result, std::nullopt); });
//
//     # Python (console or scripts run with execute()):
//     import quorvel_host
//     quorvel_host.call("QuorvelInterface.version")
//     quorvel_host.call_async("QuorvelInterface.loadVersion", lambda result, error: print(result), path, commit)
//
// Values cross as None, bool, int, float, str, lists and dicts of str keys (QVariant on the C++ side). A completion
// may be called from any thread: the result reaches the caller (C++ or Python) on the main thread. Main thread.

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <QObject>
#include <QVariant>

class QWidget;

namespace quorvel::host {

class GSScripting : public QObject {
    Q_OBJECT

public:
    /// A failed call: unknown name, wrong arguments, or the function's own error.
    class Error : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    using Function = std::function<QVariant(const QVariantList& arguments)>;
    /// Result or error; any thread.
    using Completion = std::function<void(QVariant result, std::optional<std::string> error)>;
    using AsyncFunction = std::function<void(const QVariantList& arguments, Completion completion)>;

    static GSScripting& shared();

    /// A second registration of a name replaces the first.
    void registerFunction(std::string name, Function function);
    void registerAsyncFunction(std::string name, AsyncFunction function);
    std::vector<std::string> functionNames() const;

    /// Calls a function; throws Error (an asynchronous function cannot be called so).
    QVariant call(std::string_view name, const QVariantList& arguments = {});
    /// Calls a function of either kind; `completion` runs on the main thread, once.
    void callAsync(std::string_view name, const QVariantList& arguments, Completion completion);

    /// Runs Python `code` in the console's namespace; answers what it printed (tracebacks included) and whether it
    /// ran without an exception. No exception of the code (SystemExit included) reaches the host. Starts the
    /// interpreter on first use.
    bool execute(const std::string& code, std::string& output);
    /// The same, keeping the program's windows answering while the code runs (the console's way), so that
    /// interrupt() can stop it. Main thread.
    bool executeInterruptibly(const std::string& code, std::string& output);
    /// Stops the code executeInterruptibly runs, as Control-C would: a KeyboardInterrupt in the script. Nothing
    /// when none runs. Main thread.
    void interrupt();
    [[nodiscard]] bool isRunningInterruptibly() const { return interruptibleRuns_ > 0; }

    /// Adds a folder to those Python imports modules from (a plug-in bundle's resources, say): at once when the
    /// interpreter runs, else when it starts.
    void addModuleFolder(std::filesystem::path folder);
    const std::vector<std::filesystem::path>& moduleFolders() const { return moduleFolders_; }

    /// Shows the console window (made on first use) and answers it.
    QWidget* showConsole();

    /// Shows what a script's completion callback printed: in the console when one is open, else on the error
    /// output.
    void showAsynchronousOutput(const QString& text);

Q_SIGNALS:
    /// What a Python completion callback printed (its traceback included); the console shows it.
    void asynchronousOutputDidArrive(const QString& text);

private:
    GSScripting();
    std::map<std::string, Function, std::less<>> functions_;
    std::map<std::string, AsyncFunction, std::less<>> asyncFunctions_;
    std::vector<std::filesystem::path> moduleFolders_;
    int interruptibleRuns_ = 0;
};

} // namespace quorvel::host

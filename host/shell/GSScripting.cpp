// Python.h first, as the interpreter's headers ask.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "host/shell/GSScripting.hpp"

#include "foundation/ThreadHandOver.hpp"
#include "host/ApplicationThread.hpp"
#include "host/shell/FontScripting.hpp"
#include "host/shell/PythonSources.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLineEdit>
#include <QMetaMethod>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace quorvel::host {
namespace {

// A Python error reached the host: printed to the process's error output. SystemExit is not allowed to end the
// host (PyErr_Print would exit).
void reportPythonError() {
    if (PyErr_ExceptionMatches(PyExc_SystemExit)) {
        PyErr_Clear();
        return;
    }
    PyErr_Print();
}

// Reads (and releases) a runner's answer (ok, output); false when the runner itself failed.
bool readCollected(PyObject* result, std::string& output) {
    bool ok = false;
    if (result && PyTuple_Check(result) && PyTuple_Size(result) == 2) {
        ok = PyObject_IsTrue(PyTuple_GetItem(result, 0)) == 1;
        const char* printed = PyUnicode_AsUTF8(PyTuple_GetItem(result, 1));
        output = printed ? printed : "";
    }
    if (!result || PyErr_Occurred()) {
        PyErr_Clear();
        ok = false;
    }
    Py_XDECREF(result);
    return ok;
}

PyObject* collectFunction();

// Conversions between Python objects and QVariant; nullptr (with a Python error set) for what does not convert.
PyObject* toPython(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        Py_RETURN_NONE;
    case QMetaType::Bool:
        return PyBool_FromLong(value.toBool());
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return PyLong_FromLongLong(value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return PyFloat_FromDouble(value.toDouble());
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        const auto list = value.toList();
        PyObject* result = PyList_New(list.size());
        for (qsizetype i = 0; result && i < list.size(); ++i) {
            PyObject* item = toPython(list[i]);
            if (!item) {
                Py_DECREF(result);
                return nullptr;
            }
            PyList_SET_ITEM(result, i, item);
        }
        return result;
    }
    case QMetaType::QVariantMap: {
        const auto map = value.toMap();
        PyObject* result = PyDict_New();
        for (auto it = map.begin(); result && it != map.end(); ++it) {
            PyObject* item = toPython(it.value());
            if (!item || PyDict_SetItemString(result, it.key().toUtf8().constData(), item) != 0) {
                Py_XDECREF(item);
                Py_DECREF(result);
                return nullptr;
            }
            Py_DECREF(item);
        }
        return result;
    }
    default: {
        const QByteArray text = value.toString().toUtf8();
        return PyUnicode_FromStringAndSize(text.constData(), text.size());
    }
    }
}

// Values nest at most this deep: a list that holds itself is refused instead of overflowing the stack.
constexpr int maximumNesting = 64;

std::optional<QVariant> fromPython(PyObject* object, int depth = 0) {
    if (depth > maximumNesting) {
        PyErr_Format(PyExc_ValueError, "values nested deeper than %d levels cannot be passed to the host",
                     maximumNesting);
        return std::nullopt;
    }
    if (object == Py_None) {
        return QVariant();
    }
    if (PyBool_Check(object)) {
        return QVariant(object == Py_True);
    }
    if (PyLong_Check(object)) {
        const long long number = PyLong_AsLongLong(object);
        if (number == -1 && PyErr_Occurred()) {
            return std::nullopt;
        }
        return QVariant(number);
    }
    if (PyFloat_Check(object)) {
        return QVariant(PyFloat_AsDouble(object));
    }
    if (PyUnicode_Check(object)) {
        Py_ssize_t size = 0;
        const char* text = PyUnicode_AsUTF8AndSize(object, &size);
        return text ? std::optional(QVariant(QString::fromUtf8(text, size))) : std::nullopt;
    }
    if (PyList_Check(object) || PyTuple_Check(object)) {
        QVariantList list;
        const Py_ssize_t count = PySequence_Size(object);
        for (Py_ssize_t i = 0; i < count; ++i) {
            PyObject* item = PySequence_GetItem(object, i);
            auto converted = item ? fromPython(item, depth + 1) : std::nullopt;
            Py_XDECREF(item);
            if (!converted) {
                return std::nullopt;
            }
            list.push_back(*converted);
        }
        return QVariant(list);
    }
    if (PyDict_Check(object)) {
        QVariantMap map;
        PyObject* key = nullptr;
        PyObject* item = nullptr;
        Py_ssize_t position = 0;
        while (PyDict_Next(object, &position, &key, &item)) {
            const char* name = PyUnicode_Check(key) ? PyUnicode_AsUTF8(key) : nullptr;
            auto converted = name ? fromPython(item, depth + 1) : std::nullopt;
            if (!converted) {
                if (!PyErr_Occurred()) {
                    PyErr_SetString(PyExc_TypeError, "dictionary keys must be strings");
                }
                return std::nullopt;
            }
            map.insert(QString::fromUtf8(name), *converted);
        }
        return QVariant(map);
    }
    PyErr_Format(PyExc_TypeError, "a %s cannot be passed to the host", Py_TYPE(object)->tp_name);
    return std::nullopt;
}

// Arguments from index `first` of a Python argument tuple.
std::optional<QVariantList> argumentsFrom(PyObject* args, Py_ssize_t first) {
    QVariantList list;
    for (Py_ssize_t i = first; i < PyTuple_Size(args); ++i) {
        auto converted = fromPython(PyTuple_GetItem(args, i));
        if (!converted) {
            return std::nullopt;
        }
        list.push_back(*converted);
    }
    return list;
}

const char* nameArgument(PyObject* args) {
    if (PyTuple_Size(args) < 1 || !PyUnicode_Check(PyTuple_GetItem(args, 0))) {
        PyErr_SetString(PyExc_TypeError, "the first argument is the function's name");
        return nullptr;
    }
    return PyUnicode_AsUTF8(PyTuple_GetItem(args, 0));
}

PyObject* pyCall(PyObject*, PyObject* args) {
    const char* name = nameArgument(args);
    auto arguments = name ? argumentsFrom(args, 1) : std::nullopt;
    if (!arguments) {
        return nullptr;
    }
    try {
        return toPython(GSScripting::shared().call(name, *arguments));
    } catch (const std::exception& error) {
        PyErr_SetString(PyExc_RuntimeError, error.what());
        return nullptr;
    }
}

PyObject* pyCallAsync(PyObject*, PyObject* args) {
    const char* name = nameArgument(args);
    if (!name) {
        return nullptr;
    }
    PyObject* callback = PyTuple_Size(args) > 1 ? PyTuple_GetItem(args, 1) : nullptr;
    if (!callback || !PyCallable_Check(callback)) {
        PyErr_SetString(PyExc_TypeError, "the second argument is the completion callback(result, error)");
        return nullptr;
    }
    auto arguments = argumentsFrom(args, 2);
    if (!arguments) {
        return nullptr;
    }
    Py_INCREF(callback);
    GSScripting::shared().callAsync(name, *arguments, [callback](QVariant result, std::optional<std::string> error) {
        const PyGILState_STATE gil = PyGILState_Ensure();
        PyObject* value = toPython(result);
        PyObject* message = error ? PyUnicode_FromString(error->c_str()) : (Py_INCREF(Py_None), Py_None);
        PyObject* callArguments = value && message ? PyTuple_Pack(2, value, message) : nullptr;
        PyObject* skip = PyLong_FromLong(1);
        // What the callback prints, and its traceback, go where console output goes.
        std::string printed;
        if (callArguments && skip && collectFunction()) {
            readCollected(PyObject_CallFunctionObjArgs(collectFunction(), callback, callArguments, skip, nullptr),
                          printed);
        } else {
            reportPythonError();
        }
        Py_XDECREF(skip);
        Py_XDECREF(callArguments);
        Py_XDECREF(value);
        Py_XDECREF(message);
        Py_DECREF(callback);
        PyGILState_Release(gil);
        if (!printed.empty()) {
            GSScripting::shared().showAsynchronousOutput(QString::fromStdString(printed));
        }
    });
    Py_RETURN_NONE;
}

PyObject* pyFunctions(PyObject*, PyObject*) {
    QVariantList names;
    for (const auto& name : GSScripting::shared().functionNames()) {
        names.push_back(QString::fromStdString(name));
    }
    return toPython(names);
}

// Set by the console's Stop while a script runs; the next pump raises KeyboardInterrupt in the script.
bool interruptRequested = false;

// The handler of the pump's signal, run by the interpreter between two steps of the running script: lets the
// event loop run (the console's Stop among it), then raises KeyboardInterrupt when Stop was pressed.
// Whether the typed code (compiled as "<console>") is on the interpreter's stack. Outside it, in the runner's own
// set-up or tear-down, a KeyboardInterrupt would escape the runner and the typed code would never see it.
bool consoleCodeIsRunning() {
    PyFrameObject* frame = PyEval_GetFrame(); // borrowed
    Py_XINCREF(frame);
    bool found = false;
    while (frame && !found) {
        PyCodeObject* code = PyFrame_GetCode(frame);
        PyObject* name = PyObject_GetAttrString(reinterpret_cast<PyObject*>(code), "co_filename");
        found = name && PyUnicode_Check(name) && PyUnicode_CompareWithASCIIString(name, "<console>") == 0;
        Py_XDECREF(name);
        Py_DECREF(code);
        PyFrameObject* back = PyFrame_GetBack(frame);
        Py_DECREF(frame);
        frame = back;
    }
    Py_XDECREF(frame);
    PyErr_Clear();
    return found;
}

PyObject* pyPumpEvents(PyObject*, PyObject*) {
    if (!GSScripting::shared().isRunningInterruptibly()) {
        Py_RETURN_NONE; // a signal tripped just before the script ended
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // A Stop pressed before the typed code runs waits for the next pump inside it.
    if (interruptRequested && consoleCodeIsRunning()) {
        interruptRequested = false;
        PyErr_SetNone(PyExc_KeyboardInterrupt);
        return nullptr;
    }
    Py_RETURN_NONE;
}

PyMethodDef methods[] = {
    {"call", pyCall, METH_VARARGS, "call(name, *arguments): calls a host function and answers its result."},
    {"call_async", pyCallAsync, METH_VARARGS,
     "call_async(name, callback, *arguments): callback(result, error) runs on the main thread when done."},
    {"functions", pyFunctions, METH_NOARGS, "functions(): the names of the host's functions."},
    {"_pump_events", pyPumpEvents, METH_VARARGS, "The console's event pump while a script runs (internal)."},
    {nullptr, nullptr, 0, nullptr},
};

PyModuleDef moduleDefinition = {PyModuleDef_HEAD_INIT,
                                "quorvel_host",
                                "The host's scripting surface.",
                                -1,
                                methods,
                                nullptr,
                                nullptr,
                                nullptr,
                                nullptr};

PyObject* makeModule() {
    PyObject* module = PyModule_Create(&moduleDefinition);
    if (!module) {
        return nullptr;
    }
    PyObject* dict = PyModule_GetDict(module);
    const std::string source(fontScriptingPythonSource());
    PyObject* result = PyRun_String(source.c_str(), Py_file_input, dict, dict);
    if (!result) {
        Py_DECREF(module);
        return nullptr;
    }
    Py_DECREF(result);
    return module;
}

struct Interpreter {
    PyObject* globals; // the console's namespace
    PyObject* run;     // the runners above
    PyObject* collect;
};

bool interpreterStarted = false;

void appendModuleFolder(const std::filesystem::path& folder) {
    PyObject* searchPath = PySys_GetObject("path"); // borrowed
    PyObject* text = PyUnicode_DecodeFSDefault(folder.c_str());
    if (!searchPath || !text || PyList_Append(searchPath, text) != 0) {
        reportPythonError();
    }
    Py_XDECREF(text);
}

// Made on first use, kept for the process.
const Interpreter& interpreter() {
    static const Interpreter made = [] {
        PyImport_AppendInittab("quorvel_host", makeModule);
        Py_InitializeEx(0);
        interpreterStarted = true;
        for (const auto& folder : GSScripting::shared().moduleFolders()) {
            appendModuleFolder(folder);
        }
        PyObject* main = PyImport_AddModule("__main__");
        PyObject* globals = PyModule_GetDict(main);
        Py_INCREF(globals);
        PyObject* imported = PyRun_String("import quorvel_host", Py_file_input, globals, globals);
        if (!imported) {
            reportPythonError();
        }
        Py_XDECREF(imported);
        // The runners (python/console_runner.py) call a function with its output and tracebacks collected; no
        // exception (SystemExit and KeyboardInterrupt included) leaves them, and the host's own frames (`skip` of
        // them) are no part of the traceback. Console code runs through them: an expression shows its value, several
        // statements run as a script.
        PyObject* runner = PyDict_New();
        PyObject* defined = PyRun_String(python::consoleRunner, Py_file_input, runner, runner);
        if (!defined) {
            reportPythonError();
        }
        Py_XDECREF(defined);
        PyObject* run = PyDict_GetItemString(runner, "run");
        PyObject* collect = PyDict_GetItemString(runner, "collect");
        Py_XINCREF(run);
        Py_XINCREF(collect);
        Py_DECREF(runner);
        return Interpreter{globals, run, collect};
    }();
    return made;
}

PyObject* collectFunction() {
    return interpreter().collect;
}

// The signal the pump trips. Only the interpreter's own flag is set (PyErr_SetInterruptEx), never a real
// signal; its Python handler runs the pump on the interpreter's thread.
constexpr int pumpSignal = SIGUSR2;

bool installPumpHandler() {
    static const bool installed = [] {
        PyObject* main = PyImport_AddModule("__main__");
        PyObject* globals = PyModule_GetDict(main);
        PyObject* done = PyRun_String(("import signal as _signal, quorvel_host as _host\n"
                                       "_signal.signal(" +
                                       std::to_string(pumpSignal) + ", lambda signum, frame: _host._pump_events())\n")
                                          .c_str(),
                                      Py_file_input, globals, globals);
        if (!done) {
            reportPythonError();
        }
        Py_XDECREF(done);
        return done != nullptr;
    }();
    return installed;
}

/// While a script runs, trips the pump's signal every so often, so that the event loop runs between the script's
/// steps and the console's Stop can be clicked. Destroyed with the interpreter's lock released.
class EventPump {
public:
    EventPump() : thread_([this] { run(); }) {}
    ~EventPump() {
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

private:
    void run() {
        std::unique_lock lock(mutex_);
        while (!wake_.wait_for(lock, std::chrono::milliseconds(50), [this] { return stopped_; })) {
            lock.unlock();
            PyErr_SetInterruptEx(pumpSignal); // safe from any thread, without the interpreter's lock
            // A trip from another thread does not wake the interpreter on Linux; asking for its lock does, and
            // the script's thread handles the pending signal before it lets go of the lock.
            const PyGILState_STATE state = PyGILState_Ensure();
            PyGILState_Release(state);
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopped_ = false;
    std::thread thread_;
};

class ConsoleWindow : public QDialog {
public:
    ConsoleWindow()
        : output_(new QPlainTextEdit(this)), input_(new QLineEdit(this)),
          stop_(new QPushButton(QObject::tr("Stop"), this)) {
        setWindowTitle(QObject::tr("Python Console"));
        auto* layout = new QVBoxLayout(this);
        output_->setReadOnly(true);
        output_->setFont(QFont(QStringLiteral("monospace")));
        input_->setFont(QFont(QStringLiteral("monospace")));
        input_->setPlaceholderText(QStringLiteral("quorvel_host.functions()"));
        stop_->setObjectName(QStringLiteral("stop"));
        stop_->setToolTip(QObject::tr("Interrupts the running script (Ctrl+.)"));
        stop_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Period));
        stop_->setEnabled(false);
        stop_->setAutoDefault(false);
        layout->addWidget(output_, 1);
        auto* inputRow = new QHBoxLayout;
        inputRow->addWidget(input_, 1);
        inputRow->addWidget(stop_);
        layout->addLayout(inputRow);
        connect(stop_, &QPushButton::clicked, this, [] { GSScripting::shared().interrupt(); });
        connect(input_, &QLineEdit::returnPressed, this, [this] {
            if (GSScripting::shared().isRunningInterruptibly()) {
                return; // one script at a time
            }
            const auto code = input_->text();
            input_->clear();
            output_->appendPlainText(QStringLiteral(">>> ") + code);
            input_->setReadOnly(true);
            stop_->setEnabled(true);
            std::string printed;
            GSScripting::shared().executeInterruptibly(code.toStdString(), printed);
            stop_->setEnabled(false);
            input_->setReadOnly(false);
            if (!printed.empty()) {
                output_->appendPlainText(QString::fromStdString(printed).trimmed());
            }
        });
        connect(&GSScripting::shared(), &GSScripting::asynchronousOutputDidArrive, this,
                [this](const QString& text) { output_->appendPlainText(text.trimmed()); });
        resize(620, 380);
    }

private:
    QPlainTextEdit* output_;
    QLineEdit* input_;
    QPushButton* stop_;
};

} // namespace

GSScripting& GSScripting::shared() {
    static auto* scripting = new GSScripting();
    return *scripting;
}

GSScripting::GSScripting() = default;

void GSScripting::registerFunction(std::string name, Function function) {
    asyncFunctions_.erase(name);
    functions_[std::move(name)] = std::move(function);
}

void GSScripting::registerAsyncFunction(std::string name, AsyncFunction function) {
    functions_.erase(name);
    asyncFunctions_[std::move(name)] = std::move(function);
}

std::vector<std::string> GSScripting::functionNames() const {
    std::vector<std::string> names;
    for (const auto& entry : functions_) {
        names.push_back(entry.first);
    }
    for (const auto& entry : asyncFunctions_) {
        names.push_back(entry.first);
    }
    std::sort(names.begin(), names.end());
    return names;
}

QVariant GSScripting::call(std::string_view name, const QVariantList& arguments) {
    auto it = functions_.find(name);
    if (it == functions_.end()) {
        throw Error(asyncFunctions_.count(name) ? "“" + std::string(name) + "” answers later: use call_async"
                                                : "the host has no function “" + std::string(name) + "”");
    }
    const Function function = it->second; // a copy: the function may register others
    return function(arguments);
}

void GSScripting::callAsync(std::string_view name, const QVariantList& arguments, Completion completion) {
    // Exactly once, on the main thread, whatever thread the function completes on. The completion and its result
    // are taken out where they run: the queued functor and the function's copies of `onMain` may end on the
    // completing thread, and what the completion captured must not end with them.
    auto pending = HandedOver<Completion>::make(std::move(completion));
    auto called = std::make_shared<std::atomic<bool>>(false);
    Completion onMain = [pending, called](QVariant result, std::optional<std::string> error) {
        if (called->exchange(true)) {
            return;
        }
        postToApplicationThread([pending, result = std::move(result), error = std::move(error)]() mutable {
            pending->take()(std::move(result), std::move(error));
        });
    };
    if (auto it = asyncFunctions_.find(name); it != asyncFunctions_.end()) {
        const AsyncFunction function = it->second;
        try {
            function(arguments, onMain);
        } catch (const std::exception& error) {
            onMain({}, error.what());
        }
        return;
    }
    try {
        onMain(call(name, arguments), std::nullopt);
    } catch (const std::exception& error) {
        onMain({}, error.what());
    }
}

bool GSScripting::execute(const std::string& code, std::string& output) {
    const auto& python = interpreter();
    output.clear();
    if (!python.run) {
        output = "the Python interpreter could not start";
        return false;
    }
    PyObject* source = PyUnicode_DecodeUTF8(code.data(), static_cast<Py_ssize_t>(code.size()), "replace");
    PyObject* result = source ? PyObject_CallFunctionObjArgs(python.run, source, python.globals, nullptr) : nullptr;
    Py_XDECREF(source);
    return readCollected(result, output);
}

bool GSScripting::executeInterruptibly(const std::string& code, std::string& output) {
    (void)interpreter();
    if (!interpreterStarted || !installPumpHandler()) {
        return execute(code, output);
    }
    ++interruptibleRuns_;
    interruptRequested = false;
    auto pump = std::make_unique<EventPump>();
    const bool ran = execute(code, output);
    // The pump may be waiting for the interpreter's lock, which this thread holds outside scripts.
    PyThreadState* thread = PyEval_SaveThread();
    pump.reset();
    PyEval_RestoreThread(thread);
    --interruptibleRuns_;
    interruptRequested = false;
    return ran;
}

void GSScripting::interrupt() {
    if (isRunningInterruptibly()) {
        interruptRequested = true;
    }
}

void GSScripting::addModuleFolder(std::filesystem::path folder) {
    moduleFolders_.push_back(std::move(folder));
    if (interpreterStarted) {
        appendModuleFolder(moduleFolders_.back());
    }
}

void GSScripting::showAsynchronousOutput(const QString& text) {
    if (isSignalConnected(QMetaMethod::fromSignal(&GSScripting::asynchronousOutputDidArrive))) {
        Q_EMIT asynchronousOutputDidArrive(text);
    } else {
        std::fputs(text.toUtf8().constData(), stderr);
    }
}

QWidget* GSScripting::showConsole() {
    static QPointer<ConsoleWindow> window;
    if (!window) {
        window = new ConsoleWindow();
    }
    window->show();
    window->raise();
    // Typing goes to the console's line at once.
    window->activateWindow();
    if (auto* input = window->findChild<QLineEdit*>()) {
        input->setFocus();
    }
    return window;
}

} // namespace quorvel::host

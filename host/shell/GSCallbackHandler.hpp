#pragma once

// The host's registry of callbacks and keyboard-shortcut commands.
//
//     GSCallbackHandler::addCallback([](const GSCallbackArguments& a) { a.painter->drawEllipse(…); },
//                                    GSDrawFontViewCallbackName);
//     GSCallbackHandler::registerShortcutCommand("Restore Glyph", "Quorvel", "org.quorvel.Quorvel.RestoreGlyph",
//                                                [] { … }, context, "r", Qt::ControlModifier | Qt::AltModifier);
//
// Font-view drawing callbacks run for every visible glyph cell each time the font view paints, after the host drew
// the cell. Shortcut commands become actions of every document window (a command whose context object is gone is
// not run). Main thread only.

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <QKeySequence>
#include <QObject>
#include <QPointer>
#include <QRectF>

class QPainter;

namespace quorvel::host {

class GSFont;
class GSGlyph;
class GSLayer;

/// The operation name of font-view drawing callbacks.
inline constexpr std::string_view GSDrawFontViewCallbackName = "GSDrawFontViewCallback";

struct GSCallbackArguments {
    const GSFont* font = nullptr;
    const GSGlyph* glyph = nullptr;
    /// The layer the cell shows (the glyph's layer of the current master).
    const GSLayer* layer = nullptr;
    /// The cell, in the painter's coordinates.
    QRectF rect;
    QPainter* painter = nullptr;
};

struct GSShortcutCommand {
    std::string name;
    std::string group;
    std::string identifier;
    std::function<void()> action;
    QPointer<QObject> target;
    QKeySequence shortcut;
};

class GSCallbackHandler : public QObject {
    Q_OBJECT

public:
    using Callback = std::function<void(const GSCallbackArguments&)>;

    static GSCallbackHandler& shared();

    using CallbackID = std::size_t;

    /// Registers `callback` for `operation`; the id removes it again.
    static CallbackID addCallback(Callback callback, std::string_view operation);
    static void removeCallback(CallbackID id);
    /// Calls every callback registered for `operation`, in the order of registration.
    static void performCallbacks(std::string_view operation, const GSCallbackArguments& arguments);
    static std::size_t countOfCallbacks(std::string_view operation);

    /// Registers a command under a unique identifier (a second registration of it is ignored, false). `character`
    /// with `modifiers` is its default shortcut; `target` is the context whose destruction ends the command.
    static bool registerShortcutCommand(std::string name, std::string group, std::string identifier,
                                        std::function<void()> action, QObject* target, std::string_view character,
                                        Qt::KeyboardModifiers modifiers);
    static const std::vector<GSShortcutCommand>& shortcutCommands() { return shared().commands_; }

    /// Drops every callback and command (tests).
    static void reset();

Q_SIGNALS:
    void shortcutCommandsDidChange();

private:
    std::map<std::string, std::vector<std::pair<CallbackID, Callback>>, std::less<>> callbacks_;
    CallbackID nextID_ = 1;
    std::vector<GSShortcutCommand> commands_;
};

} // namespace quorvel::host

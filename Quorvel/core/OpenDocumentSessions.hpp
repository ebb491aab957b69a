#pragma once

// The open documents' sessions, as the coordinators' structural diffs ask for them (the session of the font
// document that holds a path). The plug-in's composition root hands them in:
//
//     installations.push_back(core::installOpenDocumentSessions());

#include "foundation/Hook.hpp"

namespace quorvel::core {

/// Gives every coordinator the open documents' sessions while the answer lasts; main thread only.
[[nodiscard]] HookInstallation installOpenDocumentSessions();

} // namespace quorvel::core

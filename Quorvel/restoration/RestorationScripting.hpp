#pragma once

// Puts the restores behind the scripting interface's restore calls; the plug-in calls it once at start-up.

namespace quorvel {

void installRestoreCalls();

} // namespace quorvel

// Git's configuration out of reach (a temporary home for libgit2's and git's global, XDG and system files) and the
// settings' defaults registered.

#include "Quorvel/core/OpenDocumentSessions.hpp"
#include "Quorvel/model/Preferences.hpp"
#include "Quorvel/palette/ProfilePicture.hpp"
#include "testing/TemporaryRepository.hpp"
#include "testing/WidgetsEnvironment.hpp"

namespace {

[[maybe_unused]] auto* const environment = quorvel::testing::addWidgetsEnvironment(
    "quorvel-palette-tests",
    {.beforeApplication = [] { quorvel::git::testing::isolatedHome(); },
     .afterApplication =
         [] {
             quorvel::Preferences::registerDefaults();
             // As the plug-in does at start.
             static auto sessions = quorvel::core::installOpenDocumentSessions();
             // No test reaches the network: the shared pictures get a fetcher that fails.
             static auto offline = quorvel::palette::ProfilePictures::installFetcher(
                 [](const quorvel::palette::HttpRequest&) { return std::optional<quorvel::palette::HttpResponse>(); });
         }});

} // namespace

// Fontconfig keeps its caches, and the host's embedded Python interpreter runs, for the life of the process.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libpython3\n";
}

#include "Quorvel/repository-window/RepositoryInitialization.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoro/QCoroFuture>

#include "Quorvel/coordinator/BuiltInIgnoreRules.hpp"
#include "Quorvel/coordinator/GitCoordinator.hpp"
#include "Quorvel/model/ProgressReporter.hpp"
#include "Quorvel/repository-window/Logging.hpp"
#include "Quorvel/ui-kit/MainActor.hpp"
#include "git/Index.hpp"
#include "git/Repository.hpp"

namespace quorvel {
namespace {

/// Writes the rules to a new file at `path`; an item of any kind already there (also a dangling link) is kept
/// and counts as present. The error text when the file could not be written.
std::optional<std::string> writeIgnoreRules(const AbsoluteFilePath& path) {
    struct stat info {};
    if (::lstat(path.string().c_str(), &info) == 0) {
        return std::nullopt;
    }
    // O_EXCL | O_NOFOLLOW: a link made meanwhile is never written through.
    const int fd = ::open(path.string().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        return std::string(std::strerror(errno));
    }
    const auto rules = builtInIgnoreRules();
    std::size_t written = 0;
    while (written < rules.size()) {
        const auto n = ::write(fd, rules.data() + written, rules.size() - written);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            const std::string error = std::strerror(errno);
            ::close(fd);
            return error;
        }
        written += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) {
        return std::string(std::strerror(errno));
    }
    return std::nullopt;
}

} // namespace

QCoro::Task<bool> initializeGitRepository(AbsoluteFilePath folder, IdentityPrompt& prompt,
                                          std::shared_ptr<ProgressReporter> progress) {
    Q_ASSERT(isMainThread());
    // The identity is asked for before anything is written: a cancelled sheet leaves the folder as it was, where a
    // repository without a first version would be one the palette cannot show.
    if (!co_await askForMissingGitIdentity(readGitIdentity(folder), prompt)) {
        co_return false;
    }
    auto repository = git::Repository::initialize(folder);

    if (auto error = writeIgnoreRules(folder.appending(".gitignore"))) {
        qCCritical(log::gitRepositoryInitialization, "failed to write .gitignore file: %s", error->c_str());
    }

    // The first version is staged and committed on the queue of the repository's coordinator, off this thread.
    const auto coordinator = GitCoordinator::make(std::move(repository), 1);
    if (progress) {
        progress->addToTotal(3);
    }
    // The body hands its failure back as a value: an awaited future that holds an exception never resumes.
    auto commit = coordinator->queue().write([progress](git::Repository& handle) -> std::exception_ptr {
        try {
            auto index = handle.index();
            index.addAll();
            if (progress) {
                progress->completeOne();
            }
            index.write();
            if (progress) {
                progress->completeOne();
            }
            // Nothing staged (an empty folder whose .gitignore could not be written): no commit, no error.
            (void)handle.commitStagedChanges("Initial commit");
            if (progress) {
                progress->completeOne();
            }
            return nullptr;
        } catch (...) {
            return std::current_exception();
        }
    });
    if (const std::exception_ptr error = co_await commit) {
        std::rethrow_exception(error);
    }
    co_return true;
}

} // namespace quorvel

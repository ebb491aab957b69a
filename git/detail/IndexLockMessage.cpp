/*
 * Words a refused index lock as an error naming the lock file; the second function checks that
 * this file is there before handing over to the first.
 */
#include "git/detail/IndexLockMessage.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include <git2/errors.h>

namespace quorvel::git::detail {

Call lockFileRefusal(const std::string& lockPath, int failure, std::string_view sighting) {
    std::string message = "Unable to create '" + lockPath + "': " + std::generic_category().message(failure) + ".";
    if (failure == EEXIST) {
        message += " Another Git process seems to be running in this repository; if none is, remove the file "
                   "and try again.";
    }
    git_error_set_str(GIT_ERROR_INDEX, message.c_str());
    // The answer is GIT_ELOCKED whatever `failure` was.
    return Call{GIT_ELOCKED, sighting};
}

Call namingIndexLock(Call call, const std::string& indexPath) {
    struct stat status {};
    // `lstat` does not follow links, so a lock that is a dangling symbolic link still counts as
    // present.
    if (call.code != GIT_ELOCKED || ::lstat((indexPath + ".lock").c_str(), &status) != 0) {
        return call; // another lock, or one gone meanwhile: libgit2's words stand
    }
    return lockFileRefusal(indexPath + ".lock", EEXIST, call.sighting);
}

} // namespace quorvel::git::detail

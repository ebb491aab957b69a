#include "Quorvel/working-copy/UserAccount.hpp"

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace quorvel {

const UserAccount& UserAccount::current() {
    static const UserAccount account = [] {
        UserAccount result{{}, "/"};
        long size = sysconf(_SC_GETPW_R_SIZE_MAX);
        std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
        passwd entry{};
        passwd* found = nullptr;
        if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found) {
            result.loginName = found->pw_name ? found->pw_name : "";
            if (found->pw_dir && *found->pw_dir) {
                result.home = found->pw_dir;
            }
        }
        return result;
    }();
    return account;
}

} // namespace quorvel

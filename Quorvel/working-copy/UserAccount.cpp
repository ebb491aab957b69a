/*
 * Looks up the effective user in the password database once and keeps the answer for the life of
 * the process. The person's name is cut out of the entry's comment field by a function that needs
 * no database.
 */
#include "Quorvel/working-copy/UserAccount.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cctype>
#include <vector>

namespace quorvel {

std::string UserAccount::fullNameFromComment(std::string_view comment, std::string_view loginName) {
    comment = comment.substr(0, comment.find(','));
    std::string name;
    for (const char c : comment) {
        // Login "ada" turns "& Lovelace" into "ada" capitalised, "Ada Lovelace". An empty login
        // name has no front(), so the "&" is then kept as it stands.
        if (c == '&' && !loginName.empty()) {
            name += static_cast<char>(std::toupper(static_cast<unsigned char>(loginName.front())));
            name += loginName.substr(1);
        } else {
            name += c;
        }
    }
    const auto first = name.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    name = name.substr(first, name.find_last_not_of(" \t") - first + 1);
    return name == loginName ? std::string() : name;
}

const UserAccount& UserAccount::current() {
    static const UserAccount account = [] {
        UserAccount result{{}, "/", {}};
        // sysconf gives -1 where there is no fixed limit, hence the fallback size. The strings of
        // `found` point into this buffer, so they are copied before it goes.
        long size = sysconf(_SC_GETPW_R_SIZE_MAX);
        std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
        passwd entry{};
        passwd* found = nullptr;
        if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found) {
            result.loginName = found->pw_name ? found->pw_name : "";
            if (found->pw_dir && *found->pw_dir) {
                result.home = found->pw_dir;
            }
            result.fullName = fullNameFromComment(found->pw_gecos ? found->pw_gecos : "", result.loginName);
        }
        return result;
    }();
    return account;
}

} // namespace quorvel

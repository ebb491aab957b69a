#pragma once

// The account the program runs as: its login name and home folder, from the password database (not from
// $HOME, which tests and shells may point elsewhere). Read once per process.

#include <filesystem>
#include <string>

namespace quorvel {

struct UserAccount {
    std::string loginName;
    std::filesystem::path home;

    /// The effective user's entry; an empty name and "/" when the database has none.
    static const UserAccount& current();
};

} // namespace quorvel

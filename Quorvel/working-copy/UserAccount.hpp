#pragma once

// The account the program runs as: its login name and home folder, from the password database (not from
// $HOME, which tests and shells may point elsewhere). Read once per process.

#include <filesystem>
#include <string>
#include <string_view>

namespace quorvel {

struct UserAccount {
    std::string loginName;
    std::filesystem::path home;
    /// The person's name from the database's comment field; empty where none is set.
    std::string fullName;

    /// The full name in a comment field ("Ada Lovelace,Room 2,,"): its first part, with "&" standing for the login
    /// name capitalised; empty when that part is blank or only repeats the login name (as "root" does for root),
    /// which names an account, not a person.
    [[nodiscard]] static std::string fullNameFromComment(std::string_view comment, std::string_view loginName);

    /// The effective user's entry; an empty name and "/" when the database has none.
    static const UserAccount& current();
};

} // namespace quorvel

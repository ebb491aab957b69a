/*
 * Holds the interface's English texts in three tables and fills in their placeholders. Each
 * accessor builds its table on the first call, from a constant array beside it, and from then on
 * returns a reference to that same object. Callers find a text by its key, as productName does
 * with standard(), and a text that contains %@ goes through formatted to receive its value. A key
 * is therefore shared with the code that asks for it, and the two must change together.
 */
#include "Quorvel/ui-kit/StringTables.hpp"

#include <array>

namespace quorvel::strings {

// The texts about Git: errors, the prompt for name and email address, the settings tab and the
// setting up of a repository. Several contain %@, which stays visible to the user unless the
// caller fills it in.
const StringTable& git() {
    // The count is part of the type: an entry added without raising 20 does not compile. Static
    // storage lets the array last as long as the table built from it.
    static constexpr std::array<StringTable::Entry, 20> entries{{
        {"error.no-working-tree-at-path", "Cannot find a Git working tree at “%@”.",
         "Error message when the user tried to open a Git repository that does not contain a working tree."},
        {"error.cannot-open-repository-at-path", "Cannot open Git repository at path.",
         "Error message when the user tried to use a folder that is not a Git repository."},
        {"error.file-not-found", "File not found at “%@”.",
         "Error message when the user tried to access a file that does not exist in the Git repository."},
        {"error.error-message-prefix", "Git error:", "Prefix for an Git error message."},
        {"configuration.prompt.title", "User Information", "Title of the user configuration window"},
        {"configuration.prompt.introduction",
         "Git stores a user name and email address alongside each version. This is helpful when collaborating with "
         "others.",
         "Introduction text"},
        {"configuration.user-name.label", "Name:", "Label of the user name field"},
        {"configuration.email-address.label", "Email address:", "Label of the email address field"},
        {"configuration.email-address.hint", "The email address is optional; left empty, Git records “%@”.",
         "Hint text of the email address field; %@ is the placeholder address"},
        {"configuration.prompt.details",
         "You can choose any name and email address you want; they are not used to create an account or to log in "
         "to an existing account. You can change these values at any time.",
         "Details text"},
        {"configuration.general.title", "Git", "Title of the Git settings tab"},
        {"configuration.prompt-global.title", "Global Configuration", "Heading of the Git settings tab"},
        {"configuration.prompt-global.details",
         "You can choose any name and email address you want; they are not used to create an account or to log in "
         "to an existing account. An empty email address is recorded as “%@”.",
         "Details text of the Git settings tab; %@ is the placeholder address"},
        {"initialize-repository.title.quorvel-uses-git",
         "<QUORVEL_LOGO> Quorvel uses <GIT_LOGO> Git to keep track of file versions.",
         "The placeholders in angle brackets are replaced by images: keep <QUORVEL_LOGO> and <GIT_LOGO> as they are."},
        {"initialize-repository.title.git-is-industry-standard", "Git is the industry standard version control system.",
         ""},
        {"initialize-repository.description.choose-repository-folder",
         "**Choose which folder should become a Git repository from the list on the left.** Typically, the Git "
         "repository is the folder of your project. Files inside the repository folder are tracked for changes by "
         "Git, including files in nested folders.",
         ""},
        {"initialize-repository.description.post-initialization",
         "After the repository has been initialized, Quorvel will create an initial version. From that moment "
         "forward, changes to files in the repository are tracked by Git.",
         ""},
        {"initialize-repository.action.submit", "Initialize Repository", ""},
        {"initialize-repository.action.submit-with-folder", "Initialize Repository in “%@”", ""},
        {"initialize-repository.progress", "Creating the first version…", "Shown while the first commit is made."},
    }};
    // Constructed once, on the first call; the language makes other threads that arrive meanwhile
    // wait until it is complete, so no lock is needed here.
    static const StringTable table("Git", entries);
    return table;
}

// Built the same way as git(), with static storage for both the array and the table.
const StringTable& fileActions() {
    static constexpr std::array<StringTable::Entry, 1> entries{{
        {"show-in-finder", "Show in Finder", "Title of the notification action that reveals a saved file."},
    }};
    static const StringTable table("FileActions", entries);
    return table;
}

// Short texts not tied to one feature, such as button titles. The entry string.quoted is itself a
// format: filled with main, it gives “main”. productName asks for the key Quorvel, so that key
// cannot be renamed here alone.
const StringTable& standard() {
    static constexpr std::array<StringTable::Entry, 6> entries{{
        {"string.quoted", "“%@”", ""},
        {"reset-button.tooltip", "Reset", "Tooltip of the buttons that reset a setting to its default"},
        {"button.done", "Done", "Done button for a dialog window"},
        {"button.cancel", "Cancel", "Cancel button for a dialog window"},
        {"Quorvel", "Quorvel", "The product name"},
        {"button.translate", "Translate", "Button that triggers machine translation of text"},
    }};
    static const StringTable table("Localizable", entries);
    return table;
}

// Puts the argument in place of the first %@ and leaves a later one as it stands, so a format can
// carry one value only. “%@” in the text for a missing file becomes “a.txt” when the argument is
// a.txt.
std::string formatted(std::string_view format, std::string_view argument) {
    std::string text(format);
    // A format without %@ comes back unchanged and the argument is dropped without notice; an
    // empty format gives an empty text.
    if (const auto at = text.find("%@"); at != std::string::npos) {
        // The 2 is the length of %@. The result is not searched again, so an argument that itself
        // contains %@, such as an odd file name, appears exactly as given.
        text.replace(at, 2, argument);
    }
    return text;
}

} // namespace quorvel::strings

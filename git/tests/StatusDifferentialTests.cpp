// Many small repositories, each built from a random mix of what makes a status hard (ignore rules with negations,
// entries only intended to be added, assume-unchanged and skip-worktree ones, split and sparse indexes, index
// version 4, racy time stamps, mode changes, links, case-only renames, files and folders in place of each other,
// pipes in place of files, core.ignorecase, core.symlinks=false, conflicts, submodules and one taken out of the
// index, attributes (staged other than the working file, or a link), ignore files only in the index, working-tree
// encodings, ".git" in other cases, files and folders the user may not read), and the status of each compared with `git
// status --porcelain=v1 -uall`; Stage All and a commit against `git add -A` and `git commit`, unless Stage All refuses
// in words that say what to run instead. Each status is the own pass's, libgit2 answering at most the conflicted paths
// and submodules. The mix is drawn from a fixed seed: every run builds the same repositories, and a failure names the
// steps that built it. QUORVEL_STATUS_STATES sets how many (a few thousand for a run by hand), QUORVEL_STATUS_SEED
// another draw.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <sstream>
#include <unordered_set>

#include <gtest/gtest.h>

#include "git/Error.hpp"
#include "git/Repository.hpp"
#include "git/detail/Native.hpp"
#include "git/detail/WorkingTreeStatus.hpp"
#include "git/tests/StatusRows.hpp"
#include "git/tests/Unprivileged.hpp"
#include "testing/TemporaryRepository.hpp"

namespace quorvel::git {
namespace {

using testing::gitAddAllAndCommit;
using testing::gitRows;
using testing::inGitForm;
using testing::rows;
using testing::stageAllAndCommit;
using testing::TemporaryRepository;

/// One repository being built: what it holds so far decides which steps may still come.
struct Mix {
    const TemporaryRepository& repo;
    std::mt19937& random;
    std::vector<std::string> steps = {};
    bool sparse = false;          ///< files outside stay untouched
    bool nested = false;          ///< Git would add a submodule
    bool renamed = false;         ///< a staged rename: libgit2 pairs it
    bool piped = false;           ///< a pipe stands where the index has a file: Git refuses to add it
    bool gitNames = false;        ///< ".git" in another case: Git refuses to add it
    bool unreadable = false;      ///< a file or folder the user may not read: checked as a user it stops
    std::error_code failure = {}; ///< of a step that found nothing to act on, which is fine
    std::size_t turn = 0;         ///< which of the listed choices a step takes first

    bool chance(int percent) { return std::uniform_int_distribution<int>(0, 99)(random) < percent; }
    template <class T> const T& any(const std::vector<T>& values) {
        return values[std::uniform_int_distribution<std::size_t>(0, values.size() - 1)(random)];
    }
    /// Text that no other file resembles, so that Git finds no renames the mix did not make.
    std::string unique(const std::string& path) {
        std::string text;
        for (int line = 0; line < 6; ++line) {
            text += path + " line " + std::to_string(line) + " " + std::to_string(random()) + "\n";
        }
        return text;
    }
    /// Writes the file unless an earlier step put a file where its folder would be; a pipe there goes first (an
    /// open to write it would wait for a reader).
    void put(const std::string& path, std::string_view text) {
        try {
            if (std::filesystem::is_fifo(std::filesystem::symlink_status(repo.root() / path))) {
                std::filesystem::remove(repo.root() / path);
            }
            repo.write(path, text);
        } catch (const std::filesystem::filesystem_error&) {
        }
    }
    void write(const std::string& path) { put(path, unique(path)); }
    /// Removes the file or folder unless an earlier step put a file where its folder would be.
    void remove(const std::string& path) { std::filesystem::remove_all(repo.root() / path, failure); }
    /// Runs `git <arguments>`; false when an earlier step left nothing for it to do (it names a gone file).
    bool git(const std::string& arguments) {
        const std::string command =
            "cd " + testing::quote(repo.root().string()) + " && git " + arguments + " >/dev/null 2>&1";
        return std::system(command.c_str()) == 0;
    }
};

void commitTrackedFiles(Mix& mix) {
    for (const char* path : {"a.glyph", "b.glyph", "c.txt", "keep/c.glyph", "keep/d.glyph", "far/e.glyph",
                             "far/deep/f.glyph", "fonts/Base.ttf"}) {
        mix.write(path);
    }
    mix.write("tool.sh");
    // Line endings that attributes would change.
    auto text = mix.unique("keep/crlf.glyph");
    for (auto at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2)) {
        text.insert(at, 1, '\r');
    }
    mix.put("keep/crlf.glyph", text);
    std::filesystem::permissions(mix.repo.root() / "tool.sh", std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);
    std::filesystem::create_symlink("a.glyph", mix.repo.root() / "link.glyph");
    mix.repo.commitAll("base");
}

void ignoreRules(Mix& mix) {
    const std::vector<std::string> top{
        "*.ttf\n", "/*\n!f*\n",          "*/\n",           "/*/\n", "**/\n", "*.bak\n!keep.bak\n", "build/\n",
        "far/\n",  "*.log\n!keep.log\n", "[a-c].*\n!a.*\n"};
    const auto& rules = top[mix.turn++ % top.size()];
    mix.put(".gitignore", rules);
    mix.steps.push_back("top ignore file " + rules);
    if (mix.chance(50)) {
        mix.put("fonts/.gitignore", "!Final.ttf\n");
        mix.steps.push_back("fonts/.gitignore lets Final.ttf in");
    }
    if (mix.chance(30)) {
        mix.put("keep/.gitignore", "*.log\n!important.log\n");
        mix.steps.push_back("keep/.gitignore");
    }
    if (mix.chance(30)) {
        mix.put(".git/info/exclude", "*.log\n*.tmp\n");
        mix.steps.push_back("info/exclude");
    }
    if (mix.chance(20)) {
        mix.put(".git/excluded", "*.tmp\n");
        mix.git("config core.excludesFile .git/excluded");
        mix.put(".gitignore", rules + "!keep.tmp\n");
        mix.steps.push_back("core.excludesFile, let in again");
    }
}

void attributes(Mix& mix) {
    const std::vector<std::string> rules{"* text=auto\n", "*.png binary\n", "u*.txt working-tree-encoding=UTF-16LE\n",
                                         "* text\n"};
    const auto& rule = rules[mix.turn++ % rules.size()];
    switch (std::uniform_int_distribution<int>(0, 2)(mix.random)) {
    case 0:
        mix.put(".gitattributes", rule);
        mix.steps.push_back("attributes " + rule);
        break;
    case 1: {
        // Git reads the working file alone; the staged one only where the working one is absent.
        const auto& working = mix.chance(50) ? std::string("# none yet\n") : mix.any(rules);
        const std::string folder = mix.chance(30) ? "keep/" : "";
        mix.put(folder + ".gitattributes", rule);
        mix.git("add " + folder + ".gitattributes");
        mix.put(folder + ".gitattributes", working);
        mix.steps.push_back("attributes " + rule + " staged in " + folder + ".gitattributes, then " + working);
        break;
    }
    default: {
        // Git does not open an attributes file that is a link.
        const std::string folder = mix.chance(30) ? "keep/" : "";
        mix.put("rules.txt", rule);
        mix.remove(folder + ".gitattributes");
        std::filesystem::create_symlink(folder.empty() ? "rules.txt" : "../rules.txt",
                                        mix.repo.root() / (folder + ".gitattributes"), mix.failure);
        mix.steps.push_back(folder + ".gitattributes a link to " + rule);
        break;
    }
    }
    if (rule.find("encoding") != std::string::npos) {
        mix.put("u.txt", std::string("h\0i\0\n\0", 6));
        mix.steps.push_back("untracked UTF-16 u.txt");
    }
}

void outsideTheCheckout(Mix& mix) {
    if (!mix.sparse) {
        return;
    }
    for (const char* path : {"far/export.log", "far/new.glyph"}) {
        mix.write(path);
    }
    mix.steps.push_back("untracked files outside the sparse checkout");
}

void untrackedFiles(Mix& mix) {
    const std::vector<std::string> pool{"new.glyph",
                                        "x.bak",
                                        "keep.bak",
                                        "fonts/Final.ttf",
                                        "fonts/Other.ttf",
                                        "build/out.o",
                                        "keep/n.log",
                                        "keep/important.log",
                                        "f1.txt",
                                        "far/new.glyph",
                                        "far/deep/new.txt",
                                        "deep/er/new.glyph",
                                        "keep.tmp",
                                        "o.tmp",
                                        "a.log",
                                        "keep.log",
                                        "b.txt",
                                        "fonts/sub/Final.ttf"};
    for (int count = std::uniform_int_distribution<int>(1, 6)(mix.random); count > 0; --count) {
        const auto& path = mix.any(pool);
        if (mix.sparse && path.starts_with("far/")) {
            continue;
        }
        mix.write(path);
        mix.steps.push_back("untracked " + path);
    }
}

void changeTrackedFiles(Mix& mix) {
    const std::vector<std::string> pool{"a.glyph", "b.glyph", "keep/c.glyph", "keep/d.glyph", "c.txt"};
    const auto& path = mix.any(pool);
    switch (std::uniform_int_distribution<int>(0, 5)(mix.random)) {
    case 0:
        mix.write(path);
        mix.steps.push_back("changed " + path);
        break;
    case 1: {
        // The same size, in the second the index was written: only the content tells. A folder an earlier step
        // put in the file's place is left alone: reading it throws.
        std::error_code error;
        if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(mix.repo.root() / path, error))) {
            break;
        }
        auto text = mix.repo.read(path);
        if (text.empty() || !mix.git("add " + path)) {
            break;
        }
        text[0] = text[0] == 'x' ? 'y' : 'x';
        mix.put(path, text);
        mix.steps.push_back("racily changed " + path);
        break;
    }
    case 2:
        mix.remove(path);
        mix.steps.push_back("deleted " + path);
        break;
    case 3:
        mix.write(path);
        mix.git("add " + path);
        mix.steps.push_back("staged a change of " + path);
        break;
    case 4:
        mix.git("rm -q " + path);
        mix.steps.push_back("staged the deletion of " + path);
        break;
    default:
        mix.write("staged-" + path);
        mix.git("add staged-" + path);
        mix.steps.push_back("staged a new file beside " + path);
        break;
    }
}

void renames(Mix& mix) {
    const auto choice = std::uniform_int_distribution<std::size_t>(0, 2)(mix.random);
    if (choice == 2) {
        std::filesystem::rename(mix.repo.root() / "c.txt", mix.repo.root() / "C.txt", mix.failure);
        mix.steps.push_back("case-only rename in the working tree");
        return;
    }
    const std::pair<const char*, const char*> staged[]{{"mv b.glyph moved.glyph", "staged rename"},
                                                       {"mv c.txt C.txt", "staged case-only rename"}};
    mix.git(staged[choice].first);
    mix.renamed = true;
    mix.steps.push_back(staged[choice].second);
}

void swaps(Mix& mix) {
    if (mix.chance(50)) {
        mix.remove("keep");
        mix.write("keep");
        mix.steps.push_back("folder keep replaced by a file");
    } else {
        mix.remove("a.glyph");
        mix.write("a.glyph/inner.glyph");
        mix.steps.push_back("file a.glyph replaced by a folder");
    }
}

void links(Mix& mix) {
    switch (std::uniform_int_distribution<int>(0, 2)(mix.random)) {
    case 0:
        std::filesystem::create_symlink("keep", mix.repo.root() / "new-link", mix.failure);
        mix.steps.push_back("untracked link to a folder");
        break;
    case 1:
        mix.remove("b.glyph");
        std::filesystem::create_symlink("a.glyph", mix.repo.root() / "b.glyph", mix.failure);
        mix.steps.push_back("file replaced by a link");
        break;
    default:
        mix.remove("link.glyph");
        mix.write("link.glyph");
        mix.steps.push_back("link replaced by a file");
        break;
    }
}

void pipes(Mix& mix) {
    const std::vector<std::string> pool{"a.glyph", "keep/c.glyph", "link.glyph", "new.pipe", "fresh/new.pipe"};
    const auto& path = mix.any(pool);
    std::error_code error;
    const auto file = mix.repo.root() / path;
    std::filesystem::remove(file, error);
    std::filesystem::create_directories(file.parent_path(), error);
    if (error || ::mkfifo(file.c_str(), 0644) != 0) {
        return; // an earlier step put a file where its folder would be
    }
    mix.piped = mix.piped || !path.ends_with(".pipe");
    mix.steps.push_back("a pipe at " + path);
}

void modes(Mix& mix) {
    namespace fs = std::filesystem;
    if (mix.chance(50)) {
        fs::permissions(mix.repo.root() / "a.glyph", fs::perms::owner_exec, fs::perm_options::add, mix.failure);
        mix.steps.push_back("a.glyph made executable");
    } else {
        fs::permissions(mix.repo.root() / "tool.sh", fs::perms::owner_exec, fs::perm_options::remove, mix.failure);
        mix.steps.push_back("tool.sh no longer executable");
    }
}

void intentToAdd(Mix& mix) {
    mix.write("intended.glyph");
    mix.git("add -N intended.glyph");
    mix.steps.push_back("intent to add");
    if (mix.chance(30)) {
        mix.git("rm -q --cached b.glyph");
        mix.git("add -N b.glyph");
        mix.steps.push_back("b.glyph out of the index, then intended");
    }
}

void assumeUnchanged(Mix& mix) {
    if (mix.chance(50) || mix.renamed) {
        mix.write("keep/d.glyph");
        mix.git("update-index --assume-unchanged keep/d.glyph");
        mix.steps.push_back("changed and marked assume-unchanged");
    } else {
        mix.write("assumed.glyph");
        mix.git("add assumed.glyph");
        mix.git("update-index --assume-unchanged assumed.glyph");
        mix.steps.push_back("new, staged and marked assume-unchanged");
    }
}

void skipWorktree(Mix& mix) {
    if (mix.sparse) {
        return;
    }
    mix.git("update-index --skip-worktree far/e.glyph");
    mix.remove("far/e.glyph");
    mix.steps.push_back("skip-worktree and gone");
}

void withoutLinks(Mix& mix) {
    mix.git("config core.symlinks false");
    mix.steps.push_back("core.symlinks=false");
    if (mix.chance(70)) {
        // As Git checks a link out where links are not made: a file holding the target, or another text.
        const bool same = mix.chance(70);
        mix.remove("link.glyph");
        mix.put("link.glyph", same ? "a.glyph" : "b.glyph");
        mix.steps.push_back(same ? "link.glyph held as a file" : "link.glyph held as a file, its text changed");
    }
}

void gitNames(Mix& mix) {
    const std::vector<std::string> pool{".GIT/x", ".Git", "keep/.gIt/y", "fresh/.GIT"};
    for (int count = std::uniform_int_distribution<int>(1, 2)(mix.random); count > 0; --count) {
        const auto& path = mix.any(pool);
        mix.put(path, "not a repository\n");
        mix.steps.push_back("untracked " + path);
    }
    mix.gitNames = true;
}

void unreadable(Mix& mix) {
    const auto file = [&](const char* path) { return (mix.repo.root() / path).string(); };
    switch (std::uniform_int_distribution<int>(0, 2)(mix.random)) {
    case 0:
        if (::chmod(file("keep").c_str(), 0) == 0) {
            mix.steps.push_back("keep may not be read or searched");
            mix.unreadable = true;
        }
        break;
    case 1:
        mix.write("keep/new.glyph");
        if (::chmod(file("keep").c_str(), 0311) == 0) {
            mix.steps.push_back("keep may be searched, not listed");
            mix.unreadable = true;
        }
        break;
    default:
        mix.write("b.glyph");
        if (::chmod(file("b.glyph").c_str(), 0) == 0) {
            mix.steps.push_back("b.glyph changed, and may not be read");
            mix.unreadable = true;
        }
        break;
    }
}

void nestedRepository(Mix& mix) {
    mix.write("tools/inner.glyph");
    mix.git("-C tools init -q");
    mix.nested = true;
    mix.steps.push_back("nested repository");
}

/// The forms of index and configuration a repository starts in, before its changes.
void startingForm(Mix& mix) {
    const auto& repo = mix.repo;
    bool submodule = false;
    if (mix.chance(20)) {
        mix.git("config core.ignorecase true");
        mix.steps.push_back("core.ignorecase");
    }
    if (mix.chance(20)) {
        mix.write("sub/s.glyph");
        mix.git("-C sub init -q");
        mix.git("-C sub add s.glyph");
        mix.git("-C sub commit -q -m sub");
        repo.git("add sub");
        repo.git("commit -q -m submodule");
        mix.steps.push_back("submodule");
        submodule = true;
    }
    if (mix.chance(20)) {
        // An ignore file the sparse checkout below may leave in the index alone.
        mix.put("far/.gitignore", "*.log\n");
        mix.put(".gitignore", "*.tmp\n!keep.log\n");
        repo.commitAll("ignore files");
        mix.steps.push_back("committed ignore files");
    }
    if (mix.chance(15)) {
        repo.git("sparse-checkout set --cone --sparse-index keep fonts");
        mix.sparse = true;
        mix.steps.push_back("sparse index without far/");
    } else if (mix.chance(20)) {
        const bool top = mix.chance(50);
        repo.git(top ? "sparse-checkout set --no-cone '/*' '!/far/' '!/.gitignore'"
                     : "sparse-checkout set --no-cone '/*' '!/far/'");
        mix.sparse = true;
        mix.steps.push_back(top ? "sparse checkout without far/ and .gitignore" : "sparse checkout without far/");
    }
    if (mix.chance(15)) {
        repo.git("checkout -q -b other");
        mix.write("a.glyph");
        repo.commitAll("other");
        repo.git("checkout -q main");
        mix.write("a.glyph");
        repo.commitAll("main");
        mix.git("merge -q other"); // stops at the conflict
        mix.steps.push_back("conflict in a.glyph");
    }
    // The first step of removing a submodule, after the commits above (which would add it back).
    if (submodule && mix.chance(50) && mix.git("rm -q --cached --sparse sub")) {
        mix.nested = true; // Git adds it back as a submodule
        mix.steps.push_back("submodule taken out of the index");
    }
}

/// Stage All and a commit against `git add -A` and `git commit`; a refusal must say what to run instead.
void expectTheCommitOfGit(Repository& repository, const Mix& mix) {
    const TemporaryRepository copy(false);
    // Files put back outside a sparse checkout are staged as with --sparse.
    const auto theirs = gitAddAllAndCommit(mix.repo, copy, mix.sparse ? "--sparse" : "");
    try {
        const auto ours = stageAllAndCommit(repository);
        EXPECT_EQ(ours, theirs) << "ours:\n"
                                << (ours.empty() ? "" : mix.repo.git("ls-tree -r " + ours)) << "Git's:\n"
                                << (theirs.empty() ? "" : copy.git("ls-tree -r " + theirs));
    } catch (const Error& error) {
        const auto* unsupported = error.as<Error::UnsupportedIndex>();
        const auto* filter = error.as<Error::ExternalFilter>();
        const auto* damaged = error.as<Error::DamagedRepository>();
        EXPECT_TRUE((unsupported && unsupported->remedy.starts_with("git ")) || (filter && filter->wholeFile) ||
                    (damaged && mix.piped && theirs.empty()) || (mix.gitNames && theirs.empty()))
            << error.what();
    }
}

/// The paths libgit2 may answer: conflicted ones and submodules.
std::unordered_set<std::string> conflictsAndSubmodules(const TemporaryRepository& repo) {
    std::unordered_set<std::string> paths;
    std::istringstream lines(repo.git("ls-files -s"));
    for (std::string line; std::getline(lines, line);) {
        const auto tab = line.find('\t');
        if (tab != std::string::npos && (line.starts_with("160000 ") || line[tab - 1] != '0')) {
            paths.insert(line.substr(tab + 1));
        }
    }
    return paths;
}

/// Asserts that the own pass answered the status, leaving libgit2 only conflicted paths and submodules.
void expectTheOwnPass(const Repository& repository, const TemporaryRepository& repo) {
    detail::WorkingTreeHashes hashes;
    const auto pass = detail::workingTreeStatus(detail::native<detail::RepositoryTag>(repository.handle()), hashes, {});
    ASSERT_TRUE(pass) << "libgit2 answered the whole status";
    const auto allowed = conflictsAndSubmodules(repo);
    for (const auto& path : pass->libgit2Paths) {
        EXPECT_TRUE(allowed.contains(path)) << path << " answered by libgit2";
    }
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

/// As the checks above, for a repository holding what the user may not read: run as a user whom permissions stop,
/// against Git run as that user. False when no such user can be had here.
bool expectGitsAnswersToAnUnprivilegedUser(Mix& mix) {
    const auto& repo = mix.repo;
    if (geteuid() != 0) {
        return false; // the copy below must read what the user may not
    }
    // The user's own identity: an unprivileged run reads no global configuration.
    mix.git("config user.name 'Test Designer'");
    mix.git("config user.email designer@example.org");
    const TemporaryRepository copy(false);
    const std::string copied = "cp -a " + testing::quote((repo.root() / ".").string()) + " " +
                               testing::quote(copy.root().string()) + " && chown -R 65534:65534 " +
                               testing::quote(copy.root().string());
    EXPECT_EQ(std::system(copied.c_str()), 0);
    const auto allowed = conflictsAndSubmodules(repo);
    const auto onCopy = testing::onTheCopy(copy);
    const auto answer = testing::asUnprivilegedUser(repo, [&] {
        std::string said;
        const auto repository = Repository::open(repo.path());
        for (const auto& row : inGitForm(rows(repository->status()))) {
            said += row + "\n";
        }
        said += "--\n";
        for (const auto& row : gitRows(repo)) {
            said += row + "\n";
        }
        said += "--\n";
        detail::WorkingTreeHashes hashes;
        const auto pass =
            detail::workingTreeStatus(detail::native<detail::RepositoryTag>(repository->handle()), hashes, {});
        said += pass ? "" : "libgit2 answered the whole status\n";
        for (const auto& path : pass ? pass->libgit2Paths : std::unordered_set<std::string>{}) {
            said += allowed.contains(path) ? "" : path + " answered by libgit2\n";
        }
        said += "--\n";
        if (!mix.nested) {
            try {
                said += "ours " + stageAllAndCommit(*repository) + "\n";
            } catch (const Error& error) {
                const auto* unsupported = error.as<Error::UnsupportedIndex>();
                const auto* filter = error.as<Error::ExternalFilter>();
                const bool inWords =
                    (unsupported && unsupported->remedy.starts_with("git ")) || (filter && filter->wholeFile);
                said += inWords ? "refused in words\n" : "refused\n";
            }
            said += "theirs " + testing::outputOfGit(repo, onCopy + " add -A " + (mix.sparse ? "--sparse " : "") +
                                                               ">/dev/null 2>&1 && git " + onCopy +
                                                               " commit -q -m copy >/dev/null 2>&1 && git " + onCopy +
                                                               " rev-parse 'HEAD^{tree}'");
        }
        return said;
    });
    // Left readable again, so that the folder can be removed whoever runs the tests.
    ::chmod((repo.root() / "keep").c_str(), 0755);
    ::chmod((repo.root() / "b.glyph").c_str(), 0644);
    if (!answer) {
        return false;
    }
    const auto parts = linesOf(*answer);
    std::vector<std::vector<std::string>> sections(1);
    for (const auto& line : parts) {
        if (line == "--") {
            sections.emplace_back();
        } else {
            sections.back().push_back(line);
        }
    }
    EXPECT_EQ(sections.size(), 4u) << *answer;
    if (sections.size() != 4) {
        return true;
    }
    EXPECT_EQ(sections[0], sections[1]) << "rows, ours then Git's";
    EXPECT_TRUE(sections[2].empty()) << sections[2].front();
    if (sections[3].size() == 2) {
        const auto& ours = sections[3][0];
        const auto theirs = sections[3][1].substr(std::string_view("theirs ").size());
        // A staging that cannot read a file is refused, where `git add -A` fails.
        EXPECT_TRUE(ours == "ours " + theirs || ours == "refused in words" || (ours == "refused" && theirs.empty()))
            << ours << " / " << theirs;
    }
    return true;
}

int generatedStates() {
    const char* wanted = std::getenv("QUORVEL_STATUS_STATES");
    return wanted && std::atoi(wanted) > 0 ? std::atoi(wanted) : 24;
}

/// QUORVEL_STATUS_SEED draws other repositories, so that runs by hand side by side do not repeat each other.
std::uint32_t generationSeed() {
    const char* wanted = std::getenv("QUORVEL_STATUS_SEED");
    return wanted && *wanted ? static_cast<std::uint32_t>(std::strtoul(wanted, nullptr, 10)) : 20261216u;
}

TEST(StatusDifferentialTest, GeneratedRepositoriesAgreeWithGit) {
    const auto seed = generationSeed();
    std::mt19937 random(seed);
    const std::vector<void (*)(Mix&)> changes{
        pipes,        ignoreRules, untrackedFiles, changeTrackedFiles, renames,
        swaps,        links,       modes,          intentToAdd,        assumeUnchanged,
        skipWorktree, ignoreRules, attributes,     nestedRepository,   outsideTheCheckout,
        withoutLinks, gitNames,    unreadable};
    const int states = generatedStates();
    bool unprivileged = true; // a user whom permissions stop can be had here
    for (int built = 0; built < states; ++built) {
        // Without the sample hooks: fewer files to write and remove.
        TemporaryRepository repo(false);
        repo.git("init -q --template=");
        Mix mix{repo, random};
        commitTrackedFiles(mix);
        startingForm(mix);
        if (mix.chance(25) && mix.git("update-index --split-index")) { // not beside a sparse index
            mix.steps.push_back("split index");
        }
        // Each kind of change in turn, then a few drawn at random.
        mix.turn = static_cast<std::size_t>(built);
        changes[mix.turn % changes.size()](mix);
        for (int count = std::uniform_int_distribution<int>(1, 4)(random); count > 0; --count) {
            mix.any(changes)(mix);
        }
        if (mix.chance(25)) {
            repo.git("update-index --index-version 4");
            mix.steps.push_back("index version 4");
        }
        std::string trace = "repository " + std::to_string(built) + " of seed " + std::to_string(seed) + ":";
        for (const auto& step : mix.steps) {
            trace += "\n  " + step;
        }
        SCOPED_TRACE(trace);
        if (mix.unreadable) {
            unprivileged = unprivileged && expectGitsAnswersToAnUnprivilegedUser(mix);
            continue;
        }
        const auto repository = Repository::open(repo.path());
        ASSERT_TRUE(repository);
        try {
            EXPECT_EQ(inGitForm(rows(repository->status())), gitRows(repo));
        } catch (const Error& error) {
            ADD_FAILURE() << "the status failed: " << error.what();
            continue;
        }
        expectTheOwnPass(*repository, repo);
        // A repeated status on the same repository answers from what the first one kept: a further change must
        // show all the same.
        const std::size_t stepsBefore = mix.steps.size();
        mix.any(changes)(mix);
        std::string further = "after the first status:";
        for (std::size_t step = stepsBefore; step < mix.steps.size(); ++step) {
            further += "\n  " + mix.steps[step];
        }
        SCOPED_TRACE(further);
        try {
            EXPECT_EQ(inGitForm(rows(repository->status())), gitRows(repo));
        } catch (const Error& error) {
            ADD_FAILURE() << "the repeated status failed: " << error.what();
            continue;
        }
        if (!mix.nested) {
            expectTheCommitOfGit(*repository, mix);
        }
    }
}

} // namespace
} // namespace quorvel::git

#pragma once

// Test support of the layer: status rows written as `git status --porcelain=v1` writes them, to compare the two,
// and the commit of every row staged whole (Stage All), to compare with `git add -A` and `git commit`.

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "git/Repository.hpp"
#include "git/Status.hpp"
#include "testing/TemporaryRepository.hpp"

namespace quorvel::git::testing {

inline std::string describe(const StatusPath& path) {
    if (const auto* c = path.as<StatusPath::RenamedX>()) {
        return c->head.string() + " -> " + c->index.string();
    }
    if (const auto* c = path.as<StatusPath::RenamedY>()) {
        return c->index.string() + " => " + c->workingTree.string();
    }
    if (const auto* c = path.as<StatusPath::RenamedXY>()) {
        return c->head.string() + " -> " + c->index.string() + " => " + c->workingTree.string();
    }
    return path.index().string();
}

inline std::vector<std::string> rows(const Status& status) {
    std::vector<std::string> result;
    for (const auto& file : status.files) {
        result.push_back(file.status.rawValue() + " " + describe(file.path));
    }
    std::sort(result.begin(), result.end());
    return result;
}

inline std::vector<std::string> gitRows(const TemporaryRepository& repo) {
    std::istringstream lines(repo.git("status --porcelain=v1 -uall"));
    std::vector<std::string> result;
    for (std::string line; std::getline(lines, line);) {
        if (line.size() < 4 || line[2] != ' ') {
            continue; // a warning of git's ("a.glyph: unmerged (…)" beside a sparse index), not a row
        }
        if (line.ends_with('/')) {
            line.pop_back(); // a nested repository, which our paths name without the slash
        }
        result.push_back(line);
    }
    std::sort(result.begin(), result.end());
    return result;
}

/// Our rows as git writes them: the two places where the layer deliberately differs from git are an
/// untracked file (" ?" here, "??" in git) and a file removed from the index but kept on disk (one row "D?"
/// here, the rows "D " and "??" in git).
inline std::vector<std::string> inGitForm(const std::vector<std::string>& ours) {
    std::vector<std::string> result;
    for (const auto& row : ours) {
        if (row.starts_with(" ?")) {
            result.push_back("??" + row.substr(2));
        } else if (row.starts_with("D?")) {
            result.push_back("D " + row.substr(2));
            result.push_back("??" + row.substr(2));
        } else {
            result.push_back(row);
        }
    }
    std::sort(result.begin(), result.end());
    return result;
}

/// Stages every row whole as the working copy's Stage All decides (a deleted file leaves the index, any other
/// is added from the working tree), commits, and answers the tree committed; "" when nothing was committed.
inline std::string stageAllAndCommit(Repository& repository) {
    std::unordered_map<RelativeFilePath, Index::Action> actions;
    for (const auto& file : repository.status().files) {
        if (!file.status.y()) {
            continue; // staged already: nothing in the working tree to take
        }
        const auto letter = *file.status.y();
        const auto& path = file.path.handle(StatusArea::workingTree);
        actions.insert_or_assign(path, letter == FileStatus::deleted ? Index::Action::remove(false)
                                                                     : Index::Action::addBlob());
    }
    auto index = repository.index();
    index.apply(actions, repository);
    index.write();
    const auto commit = repository.commitStagedChanges("Stage All");
    return commit ? repository.commit(*commit)->tree().oid().description() : std::string();
}

/// Git's options that run it on the copy of a Git folder in `copy`, over the repository's own working tree (the
/// current folder): a copied file would differ from the index in inode, owner and change time, and Git would read it
/// again where Git in the repository does not (and store it anew where attributes now change it).
inline std::string onTheCopy(const TemporaryRepository& copy) {
    return "--git-dir=" + quote((copy.root() / ".git").string()) + " --work-tree=.";
}

/// A copy of the repository's Git folder in `copy`, where the shell `commands` (`git` standing for Git on the copy)
/// and then `git commit` run; answers the tree committed, "" when Git committed nothing.
inline std::string gitCommitInCopy(const TemporaryRepository& repo, const TemporaryRepository& copy,
                                   std::string_view commands) {
    const std::string command = "cp -a " + quote((repo.root() / ".git").string()) + " " + quote(copy.root().string()) +
                                " && cd " + quote(repo.root().string()) + " && git() { command git " + onTheCopy(copy) +
                                " \"$@\"; } && " + std::string(commands) +
                                " >/dev/null 2>&1 && git commit -q -m 'in the copy' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
        return {};
    }
    return copy.git("rev-parse HEAD^{tree}").substr(0, 40);
}

/// The tree `git add -A` (with `options`) and `git commit` record in a copy of the repository.
inline std::string gitAddAllAndCommit(const TemporaryRepository& repo, const TemporaryRepository& copy,
                                      std::string_view options = {}) {
    return gitCommitInCopy(repo, copy, "git add -A " + std::string(options));
}

/// Runs `git <arguments>`, which may fail (a merge that stops at its conflicts).
inline void gitMayFail(const TemporaryRepository& repo, const std::string& arguments) {
    const std::string command = "cd " + quote(repo.root().string()) + " && git " + arguments + " >/dev/null 2>&1";
    (void)std::system(command.c_str());
}

/// A merge stopped at a conflict in a.glyph.
inline void stopAtAConflict(const TemporaryRepository& repo) {
    repo.git("checkout -q -b other");
    repo.write("a.glyph", "glyph a, other\n");
    repo.commitAll("other");
    repo.git("checkout -q main");
    repo.write("a.glyph", "glyph a, main\n");
    repo.commitAll("main");
    gitMayFail(repo, "merge -q other");
}

/// A nested repository committed as a submodule at tools.
inline void commitASubmodule(const TemporaryRepository& repo) {
    repo.write("tools/t.glyph", "tool\n");
    repo.git("-C tools init -q");
    repo.git("-C tools add t.glyph");
    repo.git("-C tools commit -q -m tool");
    repo.git("add tools");
    repo.git("commit -q -m submodule");
}

} // namespace quorvel::git::testing

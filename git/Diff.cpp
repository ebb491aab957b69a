#include "git/Diff.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/Precondition.hpp"
#include "foundation/Unicode.hpp"
#include "git/detail/BigFiles.hpp"
#include "git/detail/DeltaSides.hpp"
#include "git/detail/FilterDrivers.hpp"
#include "git/detail/Native.hpp"
#include "git/detail/Paths.hpp"

namespace quorvel::git {

namespace {

const git_diff_delta& raw(const detail::DeltaRecord* record) {
    QUORVEL_PRECONDITION(record != nullptr, "a diff delta without its record");
    return *reinterpret_cast<const git_diff_delta*>(record);
}

std::optional<DiffFile> side(bool exists, const git_diff_file& file, const detail::WorkingTreeAccess& workingTree) {
    if (!exists) {
        return std::nullopt;
    }
    // The path is checked before a working-tree file is hashed under it.
    auto path = detail::relativePath(file.path);
    return DiffFile{detail::sideID(file, workingTree), std::move(path)};
}

} // namespace

// Delta

Diff::Delta::Status Diff::Delta::status() const {
    const auto value = status(static_cast<std::uint8_t>(raw(record_).status));
    QUORVEL_PRECONDITION(value.has_value(), "a diff delta status outside libgit2's range");
    return *value;
}

std::optional<DiffFile> Diff::Delta::sourceFile() const {
    return side(detail::hasOldSide(raw(record_)), raw(record_).old_file, workingTree_);
}

std::optional<DiffFile> Diff::Delta::targetFile() const {
    return side(detail::hasNewSide(raw(record_)), raw(record_).new_file, workingTree_);
}

std::optional<quorvel::Delta<DiffFile>> Diff::Delta::fileDelta() const {
    return quorvel::Delta<DiffFile>::fromSides(sourceFile(), targetFile());
}

// Options

struct Diff::Options::Record {
    git_diff_options options;
    detail::StringArray paths;
};

Diff::Options::Options(const std::unordered_set<RelativeFilePath>& paths, Flags flags, std::uint32_t contextLinesCount)
    : record_(std::make_unique<Record>()) {
    git_diff_options_init(&record_->options, GIT_DIFF_OPTIONS_VERSION);
    record_->options.flags = flags.rawValue | GIT_DIFF_DISABLE_PATHSPEC_MATCH;
    record_->options.context_lines = contextLinesCount;
    if (!paths.empty()) {
        record_->paths = detail::StringArray(paths);
        record_->options.pathspec = record_->paths.view();
    }
}

Diff::Options::Options(Options&&) noexcept = default;
Diff::Options& Diff::Options::operator=(Options&&) noexcept = default;
Diff::Options::~Options() = default;

void Diff::Options::reverse() {
    record_->options.flags ^= GIT_DIFF_REVERSE;
}

bool Diff::Options::isReversed() const {
    return (record_->options.flags & GIT_DIFF_REVERSE) != 0;
}

std::uint32_t Diff::Options::flags() const {
    return record_->options.flags;
}

std::size_t Diff::Options::pathCount() const {
    return record_->options.pathspec.count;
}

// Diff

std::size_t Diff::deltasCount() const {
    return git_diff_num_deltas(detail::native(handle_));
}

void Diff::forEachDelta(const std::function<void(const Delta&)>& body) const {
    const auto count = deltasCount();
    for (std::size_t i = 0; i < count; ++i) {
        const git_diff_delta* record = git_diff_get_delta(detail::native(handle_), i);
        QUORVEL_PRECONDITION(record != nullptr, "libgit2 has no delta at a position below its count");
        body(Delta(reinterpret_cast<const detail::DeltaRecord*>(record), workingTree_));
    }
}

// File diff

namespace {

struct Collector {
    std::optional<FileDiff> fileDiff;
    std::exception_ptr error;
    detail::WorkingTreeAccess workingTree;
};

/// Runs a callback's body for libgit2. No exception may cross libgit2's C frames: one is kept for blobDiff to
/// rethrow, and the walk stops.
template <class Body> int guarded(void* payload, Body&& body) {
    auto& collector = *static_cast<Collector*>(payload);
    try {
        body(collector);
        return 0;
    } catch (...) {
        collector.error = std::current_exception();
        return GIT_EUSER;
    }
}

int onFile(const git_diff_delta* delta, float, void* payload) {
    return guarded(payload, [delta](Collector& collector) {
        if (collector.fileDiff) {
            throw Error(Error::UnexpectedNonBlobDiff{});
        }
        const auto old = side(detail::hasOldSide(*delta), delta->old_file, collector.workingTree);
        const auto new_ = side(detail::hasNewSide(*delta), delta->new_file, collector.workingTree);
        auto files = quorvel::Delta<DiffFile>::fromSides(old, new_);
        QUORVEL_PRECONDITION(files.has_value(), "a diff delta with neither side");
        collector.fileDiff = FileDiff{FileDiff::File{std::move(*files), false}, {}};
    });
}

int onBinary(const git_diff_delta*, const git_diff_binary*, void* payload) {
    return guarded(payload, [](Collector& collector) {
        QUORVEL_PRECONDITION(collector.fileDiff.has_value(), "a binary report before its file");
        collector.fileDiff->file.isBinary = true;
    });
}

std::string hunkHeader(const git_diff_hunk& hunk) {
    std::string_view header(hunk.header, std::min<std::size_t>(hunk.header_len, sizeof(hunk.header)));
    if (header.ends_with('\n')) {
        header.remove_suffix(1);
        if (header.ends_with('\r')) {
            header.remove_suffix(1);
        }
    }
    return unicode::replacingInvalidUTF8(header);
}

int onHunk(const git_diff_delta*, const git_diff_hunk* hunk, void* payload) {
    return guarded(payload, [hunk](Collector& collector) {
        QUORVEL_PRECONDITION(collector.fileDiff.has_value(), "a hunk report before its file");
        collector.fileDiff->hunks.push_back(FileDiff::Hunk{{hunk->old_start, hunk->new_start}, hunkHeader(*hunk), {}});
    });
}

FileDiff::Line lineOf(const git_diff_line& line) {
    using Line = FileDiff::Line;
    const auto content = [&line](Line::Origin origin) {
        std::string data;
        if (line.content && line.content_len > 0) {
            data.assign(line.content, line.content_len);
        }
        return Line{Line::Content{origin, std::move(data)}};
    };
    switch (line.origin) {
    case GIT_DIFF_LINE_CONTEXT:
        return content(Line::Context{line.old_lineno, line.new_lineno});
    case GIT_DIFF_LINE_ADDITION:
        return content(Line::Added{line.new_lineno});
    case GIT_DIFF_LINE_DELETION:
        return content(Line::Deleted{line.old_lineno});
    case GIT_DIFF_LINE_CONTEXT_EOFNL:
        return Line{Line::EndOfFileNewline::context};
    case GIT_DIFF_LINE_ADD_EOFNL:
        return Line{Line::EndOfFileNewline::added};
    case GIT_DIFF_LINE_DEL_EOFNL:
        return Line{Line::EndOfFileNewline::deleted};
    case GIT_DIFF_LINE_FILE_HDR:
    case GIT_DIFF_LINE_HUNK_HDR:
    case GIT_DIFF_LINE_BINARY:
        throw Error(Error::UnexpectedLineOrigin{static_cast<std::int8_t>(line.origin)});
    default:
        throw Error(Error::UnknownLineOrigin{static_cast<std::int8_t>(line.origin)});
    }
}

int onLine(const git_diff_delta*, const git_diff_hunk*, const git_diff_line* diffLine, void* payload) {
    return guarded(payload, [diffLine](Collector& collector) {
        QUORVEL_PRECONDITION(collector.fileDiff && !collector.fileDiff->hunks.empty(), "a line report before its hunk");
        collector.fileDiff->hunks.back().lines.push_back(lineOf(*diffLine));
    });
}

/// A working-tree file's bytes as Git stores them (its filters applied), read with plain reads. libgit2 maps a
/// file it diffs when no filter applies, and a file that another program shortens meanwhile (an editor, `cp`)
/// then ends the whole process with SIGBUS.
std::string storedWorkingFile(git_repository* repository, const char* path) {
    const std::string full = std::string(git_repository_workdir(repository)) + path;
    const int fd = open(full.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat info {};
    const auto failed = [&](int systemError) {
        if (fd >= 0) {
            close(fd);
        }
        git_error_set_str(GIT_ERROR_OS, std::strerror(systemError));
        detail::fail(GIT_ERROR, "open", ErrorKind::FileNotFound{detail::relativePath(path)});
    };
    if (fd < 0) {
        failed(errno);
    }
    if (fstat(fd, &info) != 0) {
        failed(errno);
    }
    if (!S_ISREG(info.st_mode)) {
        failed(EINVAL);
    }
    // To its end as it is now, whatever size the diff saw.
    std::string bytes;
    bytes.resize(static_cast<std::size_t>(info.st_size) + 1);
    std::size_t done = 0;
    while (true) {
        if (done == bytes.size()) {
            bytes.resize(bytes.size() * 2);
        }
        const auto read = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (read < 0 && errno == EINTR) {
            continue;
        }
        if (read < 0) {
            failed(errno);
        }
        if (read == 0) {
            break;
        }
        done += static_cast<std::size_t>(read);
    }
    close(fd);
    bytes.resize(done);
    // As libgit2 loads a working file for a diff.
    return detail::storedBytes(repository, path, std::move(bytes));
}

/// Whether the working-tree file is a regular file above core.bigFileThreshold that its attributes do not mark as
/// text (`diff`), which Git shows as binary without reading it.
bool isBigWorkingFile(git_repository* repository, const char* path) {
    const std::string full = std::string(git_repository_workdir(repository)) + path;
    struct stat info {};
    if (lstat(full.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<std::uint64_t>(info.st_size) <= detail::bigFileThreshold(repository)) {
        return false;
    }
    const char* value = nullptr;
    QUORVEL_GIT_CHECK(git_attr_get(&value, repository, GIT_ATTR_CHECK_FILE_THEN_INDEX, path, "diff"));
    return git_attr_value(value) != GIT_ATTR_VALUE_TRUE;
}

bool isFileMode(std::uint16_t mode) {
    return mode == GIT_FILEMODE_BLOB || mode == GIT_FILEMODE_BLOB_EXECUTABLE;
}

/// The text diff of the one delta of a diff that reads the working tree, with the working-tree side read into
/// memory and handed to libgit2 as a buffer. False, with nothing done, when that side is no regular file (libgit2
/// reads a link's target itself, and maps nothing else) or the other is a submodule entry (a type change, whose
/// sides libgit2 does not load).
bool diffReadingWorkingFile(const git_diff_delta& delta, const git_diff_options& options, Collector& collector) {
    auto* repository = detail::native(collector.workingTree.repository);
    const bool workingIsNew = (options.flags & GIT_DIFF_REVERSE) == 0;
    const git_diff_file& working = workingIsNew ? delta.new_file : delta.old_file;
    const git_diff_file& other = workingIsNew ? delta.old_file : delta.new_file;
    const bool hasWorking = workingIsNew ? detail::hasNewSide(delta) : detail::hasOldSide(delta);
    const bool hasOther = workingIsNew ? detail::hasOldSide(delta) : detail::hasNewSide(delta);
    if (!repository || !hasWorking || !isFileMode(working.mode) ||
        (hasOther && !isFileMode(other.mode) && other.mode != GIT_FILEMODE_LINK)) {
        return false;
    }
    // The files as the diff saw them, the working side named by `workingID`.
    const auto sides = [&](OID workingID) {
        auto workingFile = DiffFile{workingID, detail::relativePath(working.path)};
        auto otherFile = side(hasOther, other, collector.workingTree);
        return *(workingIsNew ? quorvel::Delta<DiffFile>::fromSides(std::move(otherFile), std::move(workingFile))
                              : quorvel::Delta<DiffFile>::fromSides(std::move(workingFile), std::move(otherFile)));
    };
    if (isBigWorkingFile(repository, working.path)) {
        // As Git does: binary, and none of it read, not even for its id.
        const OID known = (working.flags & GIT_DIFF_FLAG_VALID_ID) != 0 ? detail::makeOID(&working.id) : OID();
        collector.fileDiff = FileDiff{FileDiff::File{sides(known), true}, {}};
        return true;
    }
    const auto bytes = storedWorkingFile(repository, working.path);
    git_oid workingID;
    QUORVEL_GIT_CHECK(git_odb_hash(&workingID, bytes.data(), bytes.size(), GIT_OBJECT_BLOB));
    collector.fileDiff = FileDiff{FileDiff::File{sides(detail::makeOID(&workingID)), false}, {}};

    git_blob* blob = nullptr;
    if (hasOther) {
        QUORVEL_GIT_CHECK(git_blob_lookup(&blob, repository, &other.id));
    }
    const std::unique_ptr<git_blob, decltype(&git_blob_free)> ownedBlob(blob, git_blob_free);
    git_diff_options buffered = options;
    if (!blob) {
        // With no blob beside it, libgit2 would not look up the file's diff attribute.
        const char* value = nullptr;
        QUORVEL_GIT_CHECK(git_attr_get(&value, repository, GIT_ATTR_CHECK_FILE_THEN_INDEX, working.path, "diff"));
        if (git_attr_value(value) == GIT_ATTR_VALUE_FALSE) {
            buffered.flags |= GIT_DIFF_FORCE_BINARY;
        } else if (git_attr_value(value) == GIT_ATTR_VALUE_TRUE) {
            buffered.flags |= GIT_DIFF_FORCE_TEXT;
        }
    }
    const auto call =
        QUORVEL_GIT_CALL(git_diff_blob_to_buffer(blob, other.path, bytes.data(), bytes.size(), working.path, &buffered,
                                                 nullptr, onBinary, onHunk, onLine, &collector));
    if (collector.error) {
        std::rethrow_exception(collector.error);
    }
    call.check();
    return true;
}

} // namespace

std::optional<FileDiff> Diff::blobDiff() const {
    Collector collector{std::nullopt, nullptr, workingTree_};
    if (workingTreeOptions_ && deltasCount() > 1) {
        // As the walk below would end, but before it loads (and maps) the working file of a later delta: a type
        // change (a link or a submodule entry that is a file now) is two deltas of one path.
        throw Error(Error::UnexpectedNonBlobDiff{});
    }
    if (workingTreeOptions_ && deltasCount() == 1 &&
        diffReadingWorkingFile(*git_diff_get_delta(detail::native(handle_), 0), workingTreeOptions_->options,
                               collector)) {
        return std::move(collector.fileDiff);
    }
    const auto call =
        QUORVEL_GIT_CALL(git_diff_foreach(detail::native(handle_), onFile, onBinary, onHunk, onLine, &collector));
    if (collector.error) {
        std::rethrow_exception(collector.error);
    }
    call.check();
    return std::move(collector.fileDiff);
}

} // namespace quorvel::git

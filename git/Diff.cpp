#include "git/Diff.hpp"

#include <algorithm>
#include <exception>

#include "foundation/Precondition.hpp"
#include "foundation/Unicode.hpp"
#include "git/detail/DeltaSides.hpp"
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

} // namespace

std::optional<FileDiff> Diff::blobDiff() const {
    Collector collector{std::nullopt, nullptr, workingTree_};
    const auto call =
        QUORVEL_GIT_CALL(git_diff_foreach(detail::native(handle_), onFile, onBinary, onHunk, onLine, &collector));
    if (collector.error) {
        std::rethrow_exception(collector.error);
    }
    call.check();
    return std::move(collector.fileDiff);
}

} // namespace quorvel::git

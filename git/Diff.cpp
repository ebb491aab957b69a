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

git_repository* raw(detail::Opaque<detail::RepositoryTag>* repository) {
    return detail::native<detail::RepositoryTag>(repository);
}

std::optional<DiffFile> side(bool exists, const git_diff_file& file, git_repository* repository) {
    if (!exists) {
        return std::nullopt;
    }
    return DiffFile{detail::sideID(file, repository), detail::relativePath(file.path)};
}

} // namespace

// Delta

Diff::Delta::Status Diff::Delta::status() const {
    const auto value = status(static_cast<std::uint8_t>(raw(record_).status));
    QUORVEL_PRECONDITION(value.has_value(), "a diff delta status outside libgit2's range");
    return *value;
}

std::optional<DiffFile> Diff::Delta::sourceFile() const {
    return side(detail::hasOldSide(raw(record_)), raw(record_).old_file, raw(repository_));
}

std::optional<DiffFile> Diff::Delta::targetFile() const {
    return side(detail::hasNewSide(raw(record_)), raw(record_).new_file, raw(repository_));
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
        body(Delta(reinterpret_cast<const detail::DeltaRecord*>(record), repository_));
    }
}

// File diff

namespace {

struct Collector {
    std::optional<FileDiff> fileDiff;
    std::optional<Error> error;
    git_repository* repository;
};

int onFile(const git_diff_delta* delta, float, void* payload) {
    auto& collector = *static_cast<Collector*>(payload);
    if (collector.fileDiff) {
        collector.error = Error(Error::UnexpectedNonBlobDiff{});
        return GIT_EUSER;
    }
    const auto old = side(detail::hasOldSide(*delta), delta->old_file, collector.repository);
    const auto new_ = side(detail::hasNewSide(*delta), delta->new_file, collector.repository);
    auto files = quorvel::Delta<DiffFile>::fromSides(old, new_);
    QUORVEL_PRECONDITION(files.has_value(), "a diff delta with neither side");
    collector.fileDiff = FileDiff{FileDiff::File{std::move(*files), false}, {}};
    return 0;
}

int onBinary(const git_diff_delta*, const git_diff_binary*, void* payload) {
    auto& collector = *static_cast<Collector*>(payload);
    QUORVEL_PRECONDITION(collector.fileDiff.has_value(), "a binary report before its file");
    collector.fileDiff->file.isBinary = true;
    return 0;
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
    auto& collector = *static_cast<Collector*>(payload);
    QUORVEL_PRECONDITION(collector.fileDiff.has_value(), "a hunk report before its file");
    collector.fileDiff->hunks.push_back(FileDiff::Hunk{{hunk->old_start, hunk->new_start}, hunkHeader(*hunk), {}});
    return 0;
}

int onLine(const git_diff_delta*, const git_diff_hunk*, const git_diff_line* line, void* payload) {
    auto& collector = *static_cast<Collector*>(payload);
    QUORVEL_PRECONDITION(collector.fileDiff && !collector.fileDiff->hunks.empty(), "a line report before its hunk");
    using Line = FileDiff::Line;
    const auto content = [line](Line::Origin origin) {
        std::string data;
        if (line->content && line->content_len > 0) {
            data.assign(line->content, line->content_len);
        }
        return Line{Line::Content{origin, std::move(data)}};
    };
    std::optional<Line> result;
    switch (line->origin) {
    case GIT_DIFF_LINE_CONTEXT:
        result = content(Line::Context{line->old_lineno, line->new_lineno});
        break;
    case GIT_DIFF_LINE_ADDITION:
        result = content(Line::Added{line->new_lineno});
        break;
    case GIT_DIFF_LINE_DELETION:
        result = content(Line::Deleted{line->old_lineno});
        break;
    case GIT_DIFF_LINE_CONTEXT_EOFNL:
        result = Line{Line::EndOfFileNewline::context};
        break;
    case GIT_DIFF_LINE_ADD_EOFNL:
        result = Line{Line::EndOfFileNewline::added};
        break;
    case GIT_DIFF_LINE_DEL_EOFNL:
        result = Line{Line::EndOfFileNewline::deleted};
        break;
    case GIT_DIFF_LINE_FILE_HDR:
    case GIT_DIFF_LINE_HUNK_HDR:
    case GIT_DIFF_LINE_BINARY:
        collector.error = Error(Error::UnexpectedLineOrigin{static_cast<std::int8_t>(line->origin)});
        return GIT_EUSER;
    default:
        collector.error = Error(Error::UnknownLineOrigin{static_cast<std::int8_t>(line->origin)});
        return GIT_EUSER;
    }
    collector.fileDiff->hunks.back().lines.push_back(std::move(*result));
    return 0;
}

} // namespace

std::optional<FileDiff> Diff::blobDiff() const {
    Collector collector{std::nullopt, std::nullopt, raw(repository_)};
    const int code = git_diff_foreach(detail::native(handle_), onFile, onBinary, onHunk, onLine, &collector);
    if (collector.error) {
        throw *collector.error;
    }
    detail::check(code, "git_diff_foreach");
    return std::move(collector.fileDiff);
}

} // namespace quorvel::git

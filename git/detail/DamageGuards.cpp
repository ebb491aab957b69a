#include "git/detail/DamageGuards.hpp"

#include "foundation/PrefaultedAllocator.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <git2/errors.h>
#include <git2/odb.h>
#include <git2/sys/odb_backend.h>
#include <git2/sys/repository.h>
#include <libdeflate.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include "git/Error.hpp"
#include "git/detail/IndexStructure.hpp"
#include "git/detail/Native.hpp"

namespace quorvel::git::detail {

namespace {

/// Deflate never expands by more than this factor (258-byte matches in 2-bit codes, zlib's own bound).
constexpr std::uint64_t maximumInflateRatio = 1032;
/// A loose object's header: "blob 1234\0", the type name and up to 20 digits.
constexpr std::size_t maximumHeaderLength = 32;

struct GuardBackend {
    git_odb_backend parent;
    std::string objectsFolder;
};

enum class LooseRead { found, absent, damaged };

struct LooseObject {
    git_object_t type = GIT_OBJECT_INVALID;
    std::uint64_t size = 0;
    /// The header's bytes, its NUL included.
    std::size_t headerLength = 0;
    std::string damage;
};

git_object_t typeNamed(std::string_view name) {
    if (name == "blob") {
        return GIT_OBJECT_BLOB;
    }
    if (name == "tree") {
        return GIT_OBJECT_TREE;
    }
    if (name == "commit") {
        return GIT_OBJECT_COMMIT;
    }
    if (name == "tag") {
        return GIT_OBJECT_TAG;
    }
    return GIT_OBJECT_INVALID;
}

/// One loose object file being inflated: its header is read first, the payload only when asked.
class LooseFile {
public:
    LooseFile(const GuardBackend& backend, const git_oid* id) {
        char hex[GIT_OID_HEXSZ + 1] = {};
        git_oid_tostr(hex, sizeof hex, id);
        path_ = backend.objectsFolder + std::string(hex, 2) + "/" + std::string(hex + 2);
    }
    LooseFile(const LooseFile&) = delete;
    LooseFile& operator=(const LooseFile&) = delete;
    ~LooseFile() {
        if (inflating_) {
            inflateEnd(&stream_);
        }
    }

    /// Opens the file and reads the object's type and size; with `whole`, the file is read whole for a payload
    /// read to follow, else only as far as the header needs.
    LooseRead readHeader(LooseObject& object, bool whole) {
        struct stat info {};
        if (stat(path_.c_str(), &info) != 0) {
            return LooseRead::absent;
        }
        if (!S_ISREG(info.st_mode)) {
            object.damage = "not a regular file";
            return LooseRead::damaged;
        }
        fileSize_ = static_cast<std::uint64_t>(info.st_size);
        if (fileSize_ > std::numeric_limits<uInt>::max()) {
            object.damage = "too large to inflate at once";
            return LooseRead::damaged;
        }
        // A header takes a few dozen compressed bytes; a dynamic Huffman table before it a few hundred more.
        constexpr std::uint64_t headerReach = 4096;
        if (!readCompressed(whole ? fileSize_ : std::min(fileSize_, headerReach))) {
            object.damage = "cannot be read";
            return LooseRead::damaged;
        }
        if (inflateInit(&stream_) != Z_OK) {
            object.damage = "cannot be inflated";
            return LooseRead::damaged;
        }
        inflating_ = true;
        stream_.next_in = reinterpret_cast<Bytef*>(compressed_.data());
        stream_.avail_in = static_cast<uInt>(compressed_.size());
        LooseRead read = inflateHeader(object);
        if (read == LooseRead::damaged && compressed_.size() < fileSize_) {
            // The header lies further in than the bytes read: again from the start, with the whole file.
            inflateEnd(&stream_);
            inflating_ = false;
            object = LooseObject{};
            return readHeader(object, true);
        }
        return read;
    }

    /// Inflates the whole object, header and payload, into `out` (object.headerLength + object.size bytes), after
    /// readHeader(…, true) found it: true when the stream fills `out` exactly, checksum right and no byte after it.
    /// libdeflate inflates a whole buffer about three times as fast as zlib.
    bool readObject(char* out, const LooseObject& object) {
        const std::unique_ptr<libdeflate_decompressor, decltype(&libdeflate_free_decompressor)> decompressor(
            libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
        std::size_t consumed = 0;
        return decompressor &&
               libdeflate_zlib_decompress_ex(decompressor.get(), compressed_.data(), compressed_.size(), out,
                                             object.headerLength + static_cast<std::size_t>(object.size), &consumed,
                                             nullptr) == LIBDEFLATE_SUCCESS &&
               consumed == compressed_.size();
    }

private:
    bool readCompressed(std::uint64_t length) {
        std::ifstream in(path_, std::ios::binary);
        compressed_.resize(static_cast<std::size_t>(length));
        return in && in.read(compressed_.data(), static_cast<std::streamsize>(compressed_.size()));
    }

    LooseRead inflateHeader(LooseObject& object) {
        // One byte at a time so that nothing of the payload is taken with it.
        std::string header;
        while (header.size() < maximumHeaderLength) {
            unsigned char c;
            stream_.next_out = &c;
            stream_.avail_out = 1;
            const int code = inflate(&stream_, Z_NO_FLUSH);
            if (stream_.avail_out != 0 || (code != Z_OK && code != Z_STREAM_END)) {
                object.damage = "truncated or corrupt header";
                return LooseRead::damaged;
            }
            if (c == '\0') {
                object.headerLength = header.size() + 1;
                break;
            }
            header += static_cast<char>(c);
            if (code == Z_STREAM_END) {
                object.damage = "truncated header";
                return LooseRead::damaged;
            }
        }
        const auto space = header.find(' ');
        const std::string_view digits =
            space == std::string::npos ? std::string_view() : std::string_view(header).substr(space + 1);
        object.type =
            space == std::string::npos ? GIT_OBJECT_INVALID : typeNamed(std::string_view(header).substr(0, space));
        if (object.type == GIT_OBJECT_INVALID || digits.empty() || digits.size() > 19 ||
            (digits.size() > 1 && digits[0] == '0') ||
            digits.find_first_not_of("0123456789") != std::string_view::npos) {
            object.damage = "malformed header";
            return LooseRead::damaged;
        }
        object.size = std::stoull(std::string(digits));
        if (object.size > fileSize_ * maximumInflateRatio) {
            object.damage = "header size larger than the compressed bytes can hold";
            return LooseRead::damaged;
        }
        return LooseRead::found;
    }

    std::string path_;
    std::uint64_t fileSize_ = 0;
    std::string compressed_;
    z_stream stream_{};
    bool inflating_ = false;
};

int reportDamage(const git_oid* id, const std::string& damage) {
    char hex[GIT_OID_HEXSZ + 1] = {};
    git_oid_tostr(hex, sizeof hex, id);
    git_error_set_str(GIT_ERROR_ODB, ("damaged loose object " + std::string(hex) + ": " + damage).c_str());
    return GIT_ERROR;
}

int guardRead(void** data, size_t* length, git_object_t* type, git_odb_backend* raw, const git_oid* id) {
    LooseFile file(*reinterpret_cast<GuardBackend*>(raw), id);
    LooseObject object;
    switch (file.readHeader(object, true)) {
    case LooseRead::absent:
        return GIT_ENOTFOUND;
    case LooseRead::damaged:
        return reportDamage(id, object.damage);
    case LooseRead::found:
        break;
    }
    if (object.size >= std::numeric_limits<std::size_t>::max() - object.headerLength) {
        return reportDamage(id, "too large");
    }
    const auto size = static_cast<std::size_t>(object.size);
    // Inflated straight into libgit2's buffer, which it frees with its own allocator and which must end with a NUL.
    auto* buffer = static_cast<char*>(git_odb_backend_data_alloc(raw, object.headerLength + size + 1));
    if (!buffer) {
        return reportDamage(id, "too large");
    }
    if (object.headerLength + size >= quorvel::detail::prefaultedBlockSize) {
        // A font's fresh pages in one call, not one fault per page as the inflate reaches them.
        quorvel::detail::prefault(buffer, object.headerLength + size + 1);
    }
    if (!file.readObject(buffer, object)) {
        git_odb_backend_data_free(raw, buffer);
        return reportDamage(id, "size does not match its header, or truncated");
    }
    std::memmove(buffer, buffer + object.headerLength, size);
    buffer[size] = '\0';
    *data = buffer;
    *length = static_cast<std::size_t>(object.size);
    *type = object.type;
    return 0;
}

int guardReadHeader(size_t* length, git_object_t* type, git_odb_backend* raw, const git_oid* id) {
    // The type and size only: a damaged payload fails the read that inflates it (guardRead).
    LooseFile file(*reinterpret_cast<GuardBackend*>(raw), id);
    LooseObject object;
    switch (file.readHeader(object, false)) {
    case LooseRead::absent:
        return GIT_ENOTFOUND;
    case LooseRead::damaged:
        return reportDamage(id, object.damage);
    case LooseRead::found:
        break;
    }
    if (object.size >= std::numeric_limits<std::size_t>::max()) {
        return reportDamage(id, "too large");
    }
    *length = static_cast<std::size_t>(object.size);
    *type = object.type;
    return 0;
}

void guardFree(git_odb_backend* raw) {
    delete reinterpret_cast<GuardBackend*>(raw);
}

/// Above libgit2's packed (2) and loose (1) backends.
constexpr int guardPriority = 100;

} // namespace

void guardObjectDatabase(git_repository* repository) {
    const std::string objectsFolder = std::string(git_repository_commondir(repository)) + "objects/";
    // Opened here, not by libgit2 on first use: libgit2 1.5 loses the database it made when the objects folder
    // went away since the repository was opened (a repository being deleted); git_odb_open frees it.
    git_odb* odb = nullptr;
    check(git_odb_open(&odb, objectsFolder.c_str()), "git_odb_open");
    const std::unique_ptr<git_odb, decltype(&git_odb_free)> ownedOdb(odb, git_odb_free);
    check(git_repository_set_odb(repository, odb), "git_repository_set_odb");
    auto* backend = new GuardBackend{};
    git_odb_init_backend(&backend->parent, GIT_ODB_BACKEND_VERSION);
    backend->parent.read = guardRead;
    backend->parent.read_header = guardReadHeader;
    backend->parent.free = guardFree;
    backend->objectsFolder = objectsFolder;
    const int code = git_odb_add_backend(odb, &backend->parent, guardPriority);
    if (code != 0) {
        delete backend;
        check(code, "git_odb_add_backend");
    }
}

void checkIndexFile(git_repository* repository) {
    const std::string path = std::string(git_repository_path(repository)) + "index";
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return; // no index yet: libgit2 starts an empty one
    }
    auto damaged = [](std::string reason) { throw Error(Error::DamagedRepository{"index", std::move(reason)}); };
    if (!S_ISREG(info.st_mode)) {
        damaged("not a regular file");
    }
    // Header (signature, version, entry count) and the SHA-1 checksum at the end; an entry takes 62 bytes at least.
    constexpr std::uint64_t headerAndChecksum = 12 + 20;
    constexpr std::uint64_t smallestEntry = 62;
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (size < headerAndChecksum) {
        damaged("shorter than an index header and checksum");
    }
    unsigned char header[12] = {};
    std::ifstream in(path, std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(header), sizeof header)) {
        damaged("cannot be read");
    }
    const auto bigEndian = [&header](std::size_t offset) {
        return std::uint64_t{header[offset]} << 24 | std::uint64_t{header[offset + 1]} << 16 |
               std::uint64_t{header[offset + 2]} << 8 | std::uint64_t{header[offset + 3]};
    };
    if (std::string_view(reinterpret_cast<const char*>(header), 4) != "DIRC") {
        damaged("it does not start with an index signature");
    }
    const auto version = bigEndian(4);
    if (version < 2 || version > 4) {
        damaged("its version " + std::to_string(version) + " is not 2, 3 or 4");
    }
    const auto count = bigEndian(8);
    if (count * smallestEntry > size - headerAndChecksum) {
        damaged("its header counts " + std::to_string(count) + " entries, more than its " + std::to_string(size) +
                " bytes can hold");
    }
    // A large index is walked in blocks before anything reads it whole, as Git walks it.
    if (size > walkedIndexSize) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            damaged("cannot be read");
        }
        const auto fault = indexStructureFault(fd, size, static_cast<std::uint32_t>(version), count);
        ::close(fd);
        if (fault) {
            damaged(*fault);
        }
    }
}

} // namespace quorvel::git::detail

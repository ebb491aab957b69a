/*
 * Works out how Git would turn a working file into stored bytes, using libgit2 for attributes,
 * configuration and built-in filters and iconv for text encodings. externalFilterDriver asks
 * workingTreeEncoding first and reads the "filter" attribute only if that gives nothing.
 * hasCleanFilters and storedBytes load the filter list with the same arguments, so the first tells
 * whether the second has a filter to run. The functions share no state here and can be called in
 * any order.
 */
#include "git/detail/FilterDrivers.hpp"

#include <iconv.h>
#include <strings.h>

#include <cerrno>
#include <memory>

#include "git/detail/Native.hpp"

namespace quorvel::git::detail {

std::optional<std::string> workingTreeEncoding(git_repository* repository, const char* path) {
    const char* value = nullptr;
    QUORVEL_GIT_CHECK(git_attr_get(&value, repository, GIT_ATTR_CHECK_FILE_THEN_INDEX, path, "working-tree-encoding"));
    // The kind is tested first because an attribute that is unspecified, or set or unset without a
    // value, has no text for strcasecmp to compare.
    if (git_attr_value(value) != GIT_ATTR_VALUE_STRING || strcasecmp(value, "UTF-8") == 0) {
        return std::nullopt;
    }
    return std::string(value);
}

bool hasCleanFilters(git_repository* repository, const char* path) {
    git_filter_list* filters = nullptr;
    QUORVEL_GIT_CHECK(
        git_filter_list_load(&filters, repository, nullptr, path, GIT_FILTER_TO_ODB, GIT_FILTER_ALLOW_UNSAFE));
    // libgit2 leaves the list null when no filter applies to the path, which is no error.
    const bool any = filters != nullptr;
    git_filter_list_free(filters);
    return any;
}

std::string storedBytes(git_repository* repository, const char* path, std::string bytes) {
    git_filter_list* filters = nullptr;
    QUORVEL_GIT_CHECK(
        git_filter_list_load(&filters, repository, nullptr, path, GIT_FILTER_TO_ODB, GIT_FILTER_ALLOW_UNSAFE));
    if (!filters) {
        return bytes;
    }
    const std::unique_ptr<git_filter_list, decltype(&git_filter_list_free)> ownedFilters(filters, git_filter_list_free);
    git_buf out = GIT_BUF_INIT;
    const std::unique_ptr<git_buf, decltype(&git_buf_dispose)> ownedOut(&out, git_buf_dispose);
    QUORVEL_GIT_CHECK(git_filter_list_apply_to_buffer(&out, filters, bytes.data(), bytes.size()));
    // Built with its size, so NUL bytes in the content survive, and copied before ownedOut
    // releases the buffer.
    return std::string(out.ptr ? out.ptr : "", out.size);
}

namespace {

/// Whether two encoding names are one UTF encoding as Git compares them: "UTF" in any case, then an optional "-".
bool sameUTFEncoding(std::string_view a, std::string_view b) {
    const auto rest = [](std::string_view name) -> std::optional<std::string_view> {
        if (name.size() < 3 || strncasecmp(name.data(), "utf", 3) != 0) {
            return std::nullopt;
        }
        name.remove_prefix(3);
        if (name.starts_with('-')) {
            name.remove_prefix(1);
        }
        return name;
    };
    const auto x = rest(a);
    const auto y = rest(b);
    // Both must be UTF names, or two unrelated encodings would compare equal as empty results.
    // "utf16le-bom" and "UTF-16LE-BOM" both reduce to "16LE-BOM", ignoring case.
    return x && y && x->size() == y->size() && strncasecmp(x->data(), y->data(), x->size()) == 0;
}

} // namespace

std::optional<std::string> fromWorkingTreeEncoding(std::string_view bytes, const std::string& encoding) {
    // Git reads its own name "UTF-16LE-BOM" as UTF-16, whose mark gives the order; iconv knows no "-BOM" names.
    const char* from = sameUTFEncoding(encoding, "UTF-16LE-BOM") ? "UTF-16" : encoding.c_str();
    const iconv_t converter = iconv_open("UTF-8", from);
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        return std::nullopt;
    }
    const std::unique_ptr<void, int (*)(iconv_t)> owned(converter, iconv_close);
    std::string result;
    std::string input(bytes);
    char* in = input.data();
    std::size_t inLeft = input.size();
    char block[4096];
    // Each call moves `in` and `inLeft` past what it converted. 5000 ASCII bytes fill the block
    // with 4096 and stop with E2BIG, then a second pass adds the other 904. Empty input skips the
    // loop and gives an empty string, not none.
    while (inLeft > 0) {
        char* out = block;
        std::size_t outLeft = sizeof block;
        const auto done = iconv(converter, &in, &inLeft, &out, &outLeft);
        result.append(block, static_cast<std::size_t>(out - block));
        // E2BIG only means the block is full; any other error, such as an invalid or cut-off
        // sequence, discards the whole result.
        if (done == static_cast<std::size_t>(-1) && errno != E2BIG) {
            return std::nullopt;
        }
    }
    return result;
}

std::optional<std::string> externalFilterDriver(git_repository* repository, const char* path) {
    if (auto encoding = workingTreeEncoding(repository, path)) {
        return "working-tree-encoding=" + *encoding;
    }
    const char* value = nullptr;
    QUORVEL_GIT_CHECK(git_attr_get(&value, repository, GIT_ATTR_CHECK_FILE_THEN_INDEX, path, "filter"));
    if (git_attr_value(value) != GIT_ATTR_VALUE_STRING) {
        return std::nullopt;
    }
    std::string driver(value);
    git_config* config = nullptr;
    QUORVEL_GIT_CHECK(git_repository_config_snapshot(&config, repository));
    const std::unique_ptr<git_config, void (*)(git_config*)> owned(config, git_config_free);
    const std::string key = "filter." + driver + ".";
    bool runs = false;
    for (const char* command : {"clean", "process"}) {
        git_config_entry* entry = nullptr;
        if (git_config_get_entry(&entry, config, (key + command).c_str()) == 0) {
            git_config_entry_free(entry);
            runs = true;
        } else {
            // A missing key is an expected answer, so libgit2's error is cleared rather than left
            // for a later caller to find.
            git_error_clear();
        }
    }
    int required = 0;
    if (git_config_get_bool(&required, config, (key + "required").c_str()) != 0) {
        git_error_clear();
        required = 0;
    }
    // A driver that is named but has no clean or process entry and is not required gives none.
    return runs || required ? std::optional(std::move(driver)) : std::nullopt;
}

} // namespace quorvel::git::detail

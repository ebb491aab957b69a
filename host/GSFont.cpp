#include "host/GSFont.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>

#include "foundation/CheckedConversion.hpp"
#include "foundation/HugePageMemory.hpp"
#include "foundation/LineBreaks.hpp"
#include "host/ChangeStamp.hpp"
#include "host/FileSaving.hpp"
#include "host/FileTransaction.hpp"
#include "host/FontFolderSave.hpp"
#include "host/GSAxis.hpp"
#include "host/GSBackgroundLayer.hpp"
#include "host/GSComponent.hpp"
#include "host/GSFontMaster.hpp"
#include "host/GSGlyph.hpp"
#include "host/GSHint.hpp"
#include "host/GSInstance.hpp"
#include "host/GSLayer.hpp"
#include "host/GSMetric.hpp"
#include "host/GlyphFileName.hpp"
#include "host/UndoManager.hpp"
#include "host/ufo/UFOSource.hpp"

namespace quorvel::host {

namespace fs = std::filesystem;

namespace {

/// A font file's bytes on memory of their own, on huge pages where offered: read into fresh heap memory, a file
/// of megabytes faulted in a page per 4 KB, a third of its first open.
class MappedFontFileBytes {
public:
    explicit MappedFontFileBytes(std::size_t size)
        : capacity_(roundedToHugePages(size)), data_(static_cast<char*>(mapHugePages(capacity_))), size_(size) {}
    MappedFontFileBytes(const MappedFontFileBytes&) = delete;
    MappedFontFileBytes& operator=(const MappedFontFileBytes&) = delete;
    ~MappedFontFileBytes() { unmapHugePages(data_, capacity_); }

    char* data() { return data_; }
    std::size_t size() const { return size_; }
    std::string_view view() const { return {data_, size_}; }
    void resize(std::size_t size) {
        if (size > capacity_) {
            const std::size_t capacity = roundedToHugePages(size);
            auto* data = static_cast<char*>(mapHugePages(capacity));
            std::memcpy(data, data_, size_);
            unmapHugePages(data_, capacity_);
            data_ = data;
            capacity_ = capacity;
        }
        size_ = size;
    }

private:
    std::size_t capacity_;
    char* data_;
    std::size_t size_;
};

/// From this size on, a font file is read into MappedFontFileBytes.
constexpr std::size_t mappedFontFileBytes = std::size_t{256} << 10;

/// The bytes of the file in a buffer `makeBuffer(size)` makes (with `data()` and `resize(size)`), as
/// readFontFileBytes describes.
template <class MakeBuffer> auto readFontFile(const fs::path& path, MakeBuffer makeBuffer) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        throw FontFileError("cannot read " + path.string() + ": not a regular file");
    }
    const auto failed = [&](int error) {
        return FontFileError("cannot read " + path.string() + ": " + std::generic_category().message(error));
    };
    const auto tooLarge = [&] {
        return FontFileError("cannot read " + path.string() + ": larger than " +
                             std::to_string(GSFont::maximumFileSize >> 20) + " MB");
    };
    // Not blocking: a pipe put in the file's place since the check would otherwise wait for a writer.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) {
        throw failed(errno);
    }
    struct Closing {
        int descriptor;
        ~Closing() { ::close(descriptor); }
    } closing{descriptor};
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        throw failed(errno);
    }
    if (!S_ISREG(status.st_mode)) {
        throw FontFileError("cannot read " + path.string() + ": not a regular file");
    }
    if (static_cast<std::uint64_t>(status.st_size) > GSFont::maximumFileSize) {
        throw tooLarge();
    }
    // One buffer sized by the file, one byte more to see the end in the same pass; a file that grows meanwhile is
    // read on, still bounded.
    auto bytes = makeBuffer(static_cast<std::size_t>(status.st_size) + 1);
    std::size_t filled = 0;
    for (;;) {
        if (filled == bytes->size()) {
            if (filled > GSFont::maximumFileSize) {
                throw tooLarge();
            }
            bytes->resize(std::min(GSFont::maximumFileSize + 1, std::max(2 * filled, filled + (1 << 16))));
        }
        const ssize_t read = ::read(descriptor, bytes->data() + filled, bytes->size() - filled);
        if (read < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw failed(errno);
        }
        if (read == 0) {
            break;
        }
        filled += static_cast<std::size_t>(read);
    }
    if (filled > GSFont::maximumFileSize) {
        throw tooLarge();
    }
    bytes->resize(filled);
    return bytes;
}

/// The bytes of a font file, shared: a large file's on pages of their own.
std::pair<std::shared_ptr<const void>, std::string_view> readSharedFontFileBytes(const fs::path& path) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (!ec && size >= mappedFontFileBytes) {
        auto bytes = readFontFile(path, [](std::size_t size) { return std::make_unique<MappedFontFileBytes>(size); });
        const std::string_view view = bytes->view();
        return {std::shared_ptr<const MappedFontFileBytes>(std::move(bytes)), view};
    }
    auto bytes = std::make_shared<const std::string>(readFontFileBytes(path));
    const std::string_view view = *bytes;
    return {std::move(bytes), view};
}

} // namespace

std::string readFontFileBytes(const fs::path& path) {
    return std::move(*readFontFile(path, [](std::size_t size) { return std::make_unique<std::string>(size, '\0'); }));
}

namespace {

/// The text of `value`, its line breaks CRLF where the file it goes to has them.
std::string encodedText(const plist::Value& value, bool lineBreaksWithCRLF) {
    return lineBreaksWithCRLF ? lineBreaks::toCRLF(value.encoded()) : value.encoded();
}

plist::Value parseFile(std::string_view bytes, const std::string& what) {
    try {
        if (lineBreaks::areCRLF(bytes)) {
            return plist::Value::decode(lineBreaks::toLineFeeds(bytes));
        }
        return plist::Value::decode(bytes);
    } catch (const plist::Value::DecodingError& error) {
        throw FontFileError(what + " is not a valid property list: " + error.errorDescription());
    }
}

/// What follows the root value: a file written by the editor ends with one line feed.
std::string trailerOf(std::string_view bytes) {
    std::size_t end = bytes.size();
    while (end > 0 &&
           (bytes[end - 1] == '\n' || bytes[end - 1] == '\r' || bytes[end - 1] == ' ' || bytes[end - 1] == '\t')) {
        --end;
    }
    return std::string(bytes.substr(end));
}

int formatVersionOf(const plist::Value& root) {
    auto version = plist::numberForKey(root, ".formatVersion");
    return version && *version >= 3 ? 3 : 2;
}

/// Whether a dictionary holds any key of a font's top level: a property list without one is no font.
bool holdsFontKeys(const plist::Value& root) {
    static constexpr std::string_view keys[] = {
        ".appVersion", ".formatVersion",  "axes",     "classes",    "customParameters", "date",
        "familyName",  "featurePrefixes", "features", "fontMaster", "glyphs",           "instances",
        "kerning",     "kerningLTR",      "metrics",  "unitsPerEm", "versionMajor",     "versionMinor"};
    return std::any_of(std::begin(keys), std::end(keys), [&](std::string_view key) { return root.find(key); });
}

/// The glyph files of a package's glyph folder (hidden ones too: every file there may hold a glyph); none when
/// the folder does not exist. Throws FontFileError when it cannot be listed.
std::vector<std::string> glyphFilesIn(const fs::path& folder) {
    std::vector<std::string> files;
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(folder, ec))) {
        if (ec && ec != std::errc::no_such_file_or_directory) {
            throw FontFileError("cannot read " + folder.string() + ": " + ec.message());
        }
        return files;
    }
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.ends_with(".glyph")) {
            files.push_back(name);
        }
    }
    if (ec) {
        throw FontFileError("cannot read " + folder.string() + ": " + ec.message());
    }
    std::sort(files.begin(), files.end());
    return files;
}

/// The device and inode of the folder at `path`, links followed; none when it cannot be seen.
std::optional<std::pair<std::uint64_t, std::uint64_t>> folderIdentity(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return std::pair<std::uint64_t, std::uint64_t>(info.st_dev, info.st_ino);
}

/// The order file of the package at `root` as it is now; none when it is missing or no property list.
std::optional<plist::Value> orderFileIn(const fs::path& root) {
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(root / "order.plist", ec))) {
        return std::nullopt;
    }
    try {
        return parseFile(readFontFileBytes(root / "order.plist"), "order.plist");
    } catch (const FontFileError&) {
        return std::nullopt;
    }
}

/// The glyph names that a glyph order lists.
std::vector<std::string> orderNames(const std::optional<plist::Value>& order) {
    std::vector<std::string> names;
    if (order && order->isArray()) {
        for (const auto& element : order->elements()) {
            if (auto name = plist::text(element)) {
                names.push_back(std::move(*name));
            }
        }
    }
    return names;
}

/// Refuses to save into `relativeFolder` below a font's folder when any folder on the way is a symbolic link: such a
/// link comes from outside (another person's commit) and would lead the save into another font or folder.
void refuseLinkedFolders(const fs::path& root, const fs::path& relativeFolder) {
    fs::path folder = root;
    for (const auto& part : relativeFolder) {
        folder /= part;
        std::error_code ec;
        if (fs::is_symlink(fs::symlink_status(folder, ec))) {
            throw FontFileError("cannot save " + root.string() + ": " + folder.string() +
                                " is a symbolic link, and a font's folders are never written through links");
        }
    }
}

/// The folders a save makes for its files, taken away again where still empty when the save fails: a refused save
/// leaves the disk as it found it. Made before the save's transaction, so that the transaction's own files are gone
/// first.
class CreatedFolders {
public:
    CreatedFolders() = default;
    CreatedFolders(const CreatedFolders&) = delete;
    CreatedFolders& operator=(const CreatedFolders&) = delete;
    ~CreatedFolders() {
        if (kept_) {
            return;
        }
        for (auto folder = created_.rbegin(); folder != created_.rend(); ++folder) {
            std::error_code ec;
            if (fs::is_directory(fs::symlink_status(*folder, ec))) {
                fs::remove(*folder, ec); // only an empty folder goes
            }
        }
    }

    /// `folder` and any missing folder above it.
    void create(const fs::path& folder) {
        std::vector<fs::path> missing;
        std::error_code ec;
        for (fs::path at = folder; at.has_relative_path() && !fs::exists(fs::symlink_status(at, ec));
             at = at.parent_path()) {
            missing.push_back(at);
        }
        // Outermost first; noted before creating, so that a creation that fails halfway is taken back too.
        created_.insert(created_.end(), missing.rbegin(), missing.rend());
        fs::create_directories(folder, ec);
        if (ec) {
            throw FontFileError("cannot save " + folder.string() + ": " + ec.message());
        }
    }

    /// The save succeeded: the folders stay.
    void keep() noexcept { kept_ = true; }

private:
    std::vector<fs::path> created_;
    bool kept_ = false;
};

} // namespace

GSFont::GSFont() : PlistObject(plist::makeDictionary(), 3) {
    plist::setValueForKey(dict_, ".formatVersion", plist::makeString("3"));
    plist::setValueForKey(dict_, "glyphs", plist::makeList({}));
    plist::setValueForKey(dict_, "unitsPerEm", plist::makeString("1000"));
}

GSFont::GSFont(plist::Value dictionary, int formatVersion) : PlistObject(std::move(dictionary), formatVersion) {}

GSFont::GSFont(const GSFont& other)
    : PlistObject(other), storageKind_(other.storageKind_), trailer_(other.trailer_), sourceText_(other.sourceText_),
      package_(other.package_), ufoSource_(other.ufoSource_) {
    // The copies stand for the same files as the glyphs they copy.
    package_.glyphs.clear();
    for (const auto& glyph : other.glyphs_) {
        glyphs_.push_back(glyph->copy());
        if (auto it = other.package_.glyphs.find(glyph); it != other.package_.glyphs.end()) {
            package_.glyphs.emplace(glyphs_.back(), it->second);
        }
    }
}

std::shared_ptr<GSFont> GSFont::copy() const {
    std::shared_ptr<GSFont> font(new GSFont(*this));
    font->readElements();
    for (const auto& glyph : font->glyphs_) {
        glyph->setParent(font);
    }
    return font;
}

void GSFont::readElements() {
    auto self = std::static_pointer_cast<GSFont>(shared_from_this());
    masters_.clear();
    instances_.clear();
    axes_.clear();
    metrics_.clear();
    for (const auto& value : plist::elementsForKey(dict_, "fontMaster")) {
        auto master = std::make_shared<GSFontMaster>(value, formatVersion_);
        master->setFont(self);
        masters_.push_back(std::move(master));
    }
    for (const auto& value : plist::elementsForKey(dict_, "instances")) {
        auto instance = std::make_shared<GSInstance>(value, formatVersion_);
        instance->setFont(self);
        instances_.push_back(std::move(instance));
    }
    auto makeAxisId = [](std::size_t index) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "a%02zu", index + 1);
        return std::string(buffer);
    };
    if (formatVersion_ >= 3) {
        for (const auto& value : plist::elementsForKey(dict_, "axes")) {
            auto axis = std::make_shared<GSAxis>(value, formatVersion_, makeAxisId(axes_.size()));
            axis->setFont(self);
            axes_.push_back(std::move(axis));
        }
        hasMetrics_ = dict_.find("metrics") != nullptr;
        for (const auto& value : plist::elementsForKey(dict_, "metrics")) {
            auto metric = std::make_shared<GSMetric>(value, formatVersion_);
            metric->setFont(self);
            metrics_.push_back(std::move(metric));
        }
    } else {
        std::vector<plist::Value> axes;
        for (const auto& parameter : customParameters()) {
            if (parameter.name() == "Axes") {
                auto elements = parameter.value().elements();
                axes.assign(elements.begin(), elements.end());
            }
        }
        if (axes.empty()) {
            axes = {
                plist::Value::dictionary({{"Name", plist::makeString("Weight")}, {"Tag", plist::makeString("wght")}}),
                plist::Value::dictionary({{"Name", plist::makeString("Width")}, {"Tag", plist::makeString("wdth")}})};
        }
        for (const auto& value : axes) {
            auto axis = std::make_shared<GSAxis>(value, formatVersion_, makeAxisId(axes_.size()));
            axis->setFont(self);
            axes_.push_back(std::move(axis));
        }
    }
}

// MARK: Reading

std::shared_ptr<GSFont> GSFont::fromFileText(std::string_view text) {
    return fromFileBytes(std::string(text));
}

std::shared_ptr<GSFont> GSFont::fromFileBytes(std::string text) {
    auto owner = std::make_shared<const std::string>(std::move(text));
    const std::string_view view = *owner;
    return fromSource(std::move(owner), view);
}

std::shared_ptr<GSFont> GSFont::fromSource(std::shared_ptr<const void> owner, std::string_view text) {
    plist::Value root = parseFile(text, "the font file");
    if (!root.isDictionary() || !holdsFontKeys(root)) {
        throw FontFileError("the font file does not hold a font");
    }
    const int formatVersion = formatVersionOf(root);
    std::shared_ptr<GSFont> font(new GSFont(root, formatVersion));
    font->trailer_ = trailerOf(text);
    font->sourceText_ = SourceText::of(root, std::move(owner), text);
    font->readElements();
    for (const auto& value : plist::elementsForKey(root, "glyphs")) {
        if (!value.isDictionary()) {
            throw FontFileError("the font file holds a glyph that is not a dictionary");
        }
        auto glyph = GSGlyph::make(value, formatVersion);
        glyph->setParent(font);
        font->glyphs_.push_back(std::move(glyph));
    }
    return font;
}

std::shared_ptr<GSFont> GSFont::open(const fs::path& path) {
    try {
        saving::removeSaveLeftovers(FileTransaction::resolvedPath(path));
    } catch (const FontFileError&) {
        // A link that leads nowhere is the open's error to report.
    }
    std::error_code ec;
    std::shared_ptr<GSFont> font;
    if (fs::is_directory(path, ec) && ufo::UFOSource::isUFO(path)) {
        font = ufo::UFOSource::open(path);
    } else if (fs::is_directory(path, ec)) {
        font = openPackage(path);
    } else {
        auto [owner, bytes] = readSharedFontFileBytes(path);
        try {
            font = fromSource(std::move(owner), bytes);
        } catch (const FontFileError& error) {
            throw FontFileError(path.string() + ": " + error.what());
        }
    }
    font->filePath_ = path;
    font->rememberSavedGlyphs();
    return font;
}

std::shared_ptr<GSFont> GSFont::openPackage(const fs::path& path) {
    const fs::path infoPath = path / "fontinfo.plist";
    std::string infoBytes = readFontFileBytes(infoPath);
    plist::Value info = parseFile(infoBytes, infoPath.string());
    if (!info.isDictionary() || !holdsFontKeys(info)) {
        throw FontFileError(infoPath.string() + " does not hold font info");
    }
    const int formatVersion = formatVersionOf(info);
    std::shared_ptr<GSFont> font(new GSFont(info, formatVersion));
    font->storageKind_ = StorageKind::package;
    font->trailer_ = trailerOf(infoBytes);
    font->sourceText_ = SourceText::of(info, std::move(infoBytes));
    font->readElements();
    PackageBaseline& package = font->package_;
    package.folder = FileTransaction::resolvedPath(path);
    package.folderIdentity = folderIdentity(package.folder);

    std::error_code ec;
    if (fs::is_regular_file(path / "order.plist", ec)) {
        std::string bytes = readFontFileBytes(path / "order.plist");
        package.order = parseFile(bytes, (path / "order.plist").string());
        package.orderTrailer = trailerOf(bytes);
        package.orderSource = SourceText::of(*package.order, std::move(bytes));
    }
    if (fs::is_regular_file(path / "UIState.plist", ec)) {
        std::string bytes = readFontFileBytes(path / "UIState.plist");
        package.uiState = parseFile(bytes, (path / "UIState.plist").string());
        package.uiStateTrailer = trailerOf(bytes);
        package.uiStateSource = SourceText::of(*package.uiState, std::move(bytes));
    }

    // Glyph files, sorted by name so that glyphs the order leaves out come in a fixed order.
    const fs::path glyphsFolder = path / "glyphs";
    const auto files = glyphFilesIn(glyphsFolder);
    if (!fs::exists(glyphsFolder, ec) && package.order && package.order->isArray() && package.order->count() > 0) {
        // Read as an empty font, the next save would write an empty glyph order over the real one.
        throw FontFileError("cannot read " + glyphsFolder.string() + ": " +
                            std::make_error_code(std::errc::no_such_file_or_directory).message());
    }
    std::vector<std::shared_ptr<GSGlyph>> glyphs;
    std::unordered_map<std::string, std::size_t> byName;
    for (const auto& file : files) {
        const fs::path glyphPath = glyphsFolder / file;
        std::string bytes = readFontFileBytes(glyphPath);
        plist::Value value = parseFile(bytes, glyphPath.string());
        if (!value.isDictionary()) {
            throw FontFileError(glyphPath.string() + " does not hold a glyph");
        }
        std::shared_ptr<GSGlyph> glyph;
        try {
            glyph = GSGlyph::make(value, formatVersion);
        } catch (const FontFileError& error) {
            throw FontFileError(glyphPath.string() + ": " + error.what());
        }
        glyph->setParent(font);
        std::string trailer = trailerOf(bytes);
        package.glyphs[glyph] = {file, glyph->name().value_or(""), std::move(trailer), std::nullopt,
                                 SourceText::of(value, std::move(bytes))};
        if (auto name = glyph->name()) {
            byName.emplace(*name, glyphs.size());
        }
        glyphs.push_back(std::move(glyph));
    }
    std::vector<bool> placed(glyphs.size(), false);
    if (package.order && package.order->isArray()) {
        for (const auto& element : package.order->elements()) {
            auto name = plist::text(element);
            if (!name) {
                continue;
            }
            auto it = byName.find(*name);
            if (it != byName.end() && !placed[it->second]) {
                placed[it->second] = true;
                font->glyphs_.push_back(glyphs[it->second]);
            }
        }
    }
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        if (!placed[i]) {
            font->glyphs_.push_back(glyphs[i]);
        }
    }
    package.assignOrder(font->glyphs_);
    return font;
}

void GSFont::PackageBaseline::assignOrder(const std::vector<std::shared_ptr<GSGlyph>>& fontGlyphs) {
    orderNamesGlyph.clear();
    if (!order || !order->isArray()) {
        return;
    }
    std::unordered_map<std::string, PackageGlyphFile*> byName;
    for (const auto& glyph : fontGlyphs) {
        if (auto it = glyphs.find(glyph); it != glyphs.end()) {
            it->second.orderIndex.reset();
            byName.emplace(it->second.name, &it->second);
        }
    }
    const auto elements = order->elements();
    orderNamesGlyph.assign(order->count(), false);
    std::size_t index = 0;
    for (const auto& element : elements) {
        if (auto name = plist::text(element)) {
            if (auto it = byName.find(*name); it != byName.end() && !it->second->orderIndex) {
                it->second->orderIndex = index;
                orderNamesGlyph[index] = true;
            }
        }
        ++index;
    }
}

// MARK: Writing

GSFont::SourceText GSFont::SourceText::of(const plist::Value& value, std::string bytes) {
    auto owner = std::make_shared<const std::string>(std::move(bytes));
    const std::string_view view = *owner;
    return of(value, std::move(owner), view);
}

GSFont::SourceText GSFont::SourceText::of(const plist::Value& value, std::shared_ptr<const void> owner,
                                          std::string_view bytes) {
    return SourceText{value, std::move(owner), bytes, lineBreaks::areCRLF(bytes)};
}

std::string GSFont::fileTextOf(const plist::Value& value, std::string_view trailer,
                               const std::optional<SourceText>& source) {
    if (source && source->value == value) {
        return std::string(source->bytes);
    }
    return encodedText(value, source && source->lineBreaksWithCRLF) + std::string(trailer);
}

std::string GSFont::fileText() const {
    if (storageKind_ == StorageKind::file) {
        return fileTextOf(dict_, trailer_, sourceText_);
    }
    // A package or UFO as one file.
    plist::Value root = dict_;
    std::vector<plist::Value> glyphs;
    glyphs.reserve(glyphs_.size());
    for (const auto& glyph : glyphs_) {
        glyphs.push_back(glyph->propertyList());
    }
    plist::setValueForKey(root, "glyphs", plist::makeList(glyphs));
    std::string text = root.encoded();
    text += trailer_;
    return text;
}

std::vector<std::pair<std::string, std::string>> GSFont::packageFiles() const {
    return packagePlan().files;
}

GSFont::PackagePlan GSFont::packagePlan(const std::set<std::string>& takenKeys) const {
    PackagePlan plan;
    plist::Value info = dict_;
    info.remove("glyphs");
    plan.files.emplace_back("fontinfo.plist", fileTextOf(info, trailer_, sourceText_));

    // A glyph keeps its file while it keeps its name; renamed and new glyphs take the file of their name, and
    // two glyphs never share a file, nor take one that is not the font's (a clash numbers the later one).
    std::vector<std::string> names;
    std::vector<const PackageGlyphFile*> previous;
    std::set<std::string> used;
    for (const auto& glyph : glyphs_) {
        names.push_back(glyph->name().value_or(""));
        auto it = package_.glyphs.find(glyph);
        previous.push_back(it == package_.glyphs.end() ? nullptr : &it->second);
    }
    // A new file also differs in more than case from the others: on a disk that ignores case, "Ç.glyph" and
    // "ç.glyph" would be one file and one of the glyphs lost.
    std::set<std::string> usedKeys = takenKeys;
    std::vector<std::string> fileNames(glyphs_.size());
    for (std::size_t i = 0; i < glyphs_.size(); ++i) {
        if (previous[i] && previous[i]->name == names[i] && used.insert(previous[i]->fileName).second) {
            fileNames[i] = previous[i]->fileName;
            usedKeys.insert(fileNameCaseKey(fileNames[i]));
        }
    }
    for (std::size_t i = 0; i < glyphs_.size(); ++i) {
        if (!fileNames[i].empty()) {
            continue;
        }
        std::string file = glyphFileNameForName(names[i]);
        for (int n = 1; !usedKeys.insert(fileNameCaseKey(file)).second; ++n) {
            file = glyphFileNameForName(names[i] + "." + std::to_string(n));
        }
        fileNames[i] = file;
    }
    for (std::size_t i = 0; i < glyphs_.size(); ++i) {
        std::string trailer = previous[i] ? previous[i]->trailer : "\n";
        auto source = previous[i] ? previous[i]->source : std::nullopt;
        if (!previous[i] && sourceText_ && sourceText_->lineBreaksWithCRLF) {
            // A new glyph file takes the line breaks of the package's font info, and keeps them in later saves.
            trailer = "\r\n";
            const auto& value = glyphs_[i]->propertyList();
            source = SourceText::of(value, encodedText(value, true) + trailer);
        }
        plan.files.emplace_back("glyphs/" + fileNames[i], fileTextOf(glyphs_[i]->propertyList(), trailer, source));
        plan.baseline.glyphs[glyphs_[i]] = {fileNames[i], names[i], trailer, std::nullopt, std::move(source)};
    }

    // The glyph order: the list as read, edited in place for renamed and removed glyphs; glyphs that it left out
    // stay out. A new glyph takes the place the font gives it, before the element of the next glyph that has one
    // (a restored glyph before the glyph it replaces), else at the end.
    std::optional<plist::Value> order;
    if (package_.order && package_.order->isArray()) {
        order = *package_.order;
        std::vector<std::optional<std::size_t>> glyphOfElement(order->count());
        for (std::size_t i = 0; i < glyphs_.size(); ++i) {
            if (previous[i] && previous[i]->orderIndex && *previous[i]->orderIndex < glyphOfElement.size()) {
                glyphOfElement[*previous[i]->orderIndex] = i;
            }
        }
        std::vector<bool> removed(order->count());
        for (std::size_t index = order->count(); index-- > 0;) {
            if (index >= package_.orderNamesGlyph.size() || !package_.orderNamesGlyph[index]) {
                continue;
            }
            if (!glyphOfElement[index]) {
                order->removeElement(index);
                removed[index] = true;
            } else if (plist::text(order->elements()[index]) != names[*glyphOfElement[index]]) {
                order->setElement(index, plist::makeString(names[*glyphOfElement[index]]));
            }
        }
        std::vector<std::optional<std::size_t>> elementOfGlyph(glyphs_.size());
        for (std::size_t index = 0, kept = 0; index < glyphOfElement.size(); ++index) {
            if (!removed[index]) {
                if (glyphOfElement[index]) {
                    elementOfGlyph[*glyphOfElement[index]] = kept;
                }
                ++kept;
            }
        }
        // New names to put before each element, the last slot being the end.
        std::vector<std::vector<plist::Value>> newBefore(order->count() + 1);
        bool anyNew = false;
        for (std::size_t i = glyphs_.size(), next = order->count(); i-- > 0;) {
            if (elementOfGlyph[i]) {
                next = *elementOfGlyph[i];
            } else if (!previous[i]) {
                newBefore[next].insert(newBefore[next].begin(), plist::makeString(names[i]));
                anyNew = true;
            }
        }
        if (anyNew) {
            std::vector<plist::Value> elements;
            for (std::size_t index = 0; index <= order->count(); ++index) {
                elements.insert(elements.end(), newBefore[index].begin(), newBefore[index].end());
                if (index < order->count()) {
                    elements.push_back(order->elements()[index]);
                }
            }
            order = plist::makeList(elements, &*order);
        }
    } else if (!std::is_sorted(fileNames.begin(), fileNames.end())) {
        // Without an order file a package reads its glyphs in the order of their files: one is needed only when
        // that is not the font's order.
        std::vector<plist::Value> elements;
        for (const auto& name : names) {
            elements.push_back(plist::makeString(name));
        }
        order = plist::makeList(elements);
    }
    if (order) {
        plan.files.emplace_back("order.plist", fileTextOf(*order, package_.orderTrailer, package_.orderSource));
        plan.baseline.orderSource = package_.orderSource;
        plan.baseline.order = std::move(order);
        plan.baseline.orderTrailer = package_.orderTrailer;
        plan.baseline.assignOrder(glyphs_);
    }
    if (package_.uiState) {
        plan.files.emplace_back("UIState.plist",
                                fileTextOf(*package_.uiState, package_.uiStateTrailer, package_.uiStateSource));
        plan.baseline.uiStateSource = package_.uiStateSource;
        plan.baseline.uiState = package_.uiState;
        plan.baseline.uiStateTrailer = package_.uiStateTrailer;
    }
    return plan;
}

namespace {

plist::Value withoutLastChange(plist::Value glyph) {
    glyph.remove("lastChange");
    return glyph;
}

} // namespace

void GSFont::rememberSavedGlyphs() {
    std::unordered_map<const GSGlyph*, SavedGlyph> saved;
    for (const auto& glyph : glyphs_) {
        auto& entry = saved[glyph.get()];
        entry.glyph = glyph;
        if (auto earlier = savedGlyphs_.find(glyph.get());
            earlier != savedGlyphs_.end() && earlier->second.glyph.lock() == glyph) {
            entry.versions = std::move(earlier->second.versions);
            // Unchanged since: its latest version stands.
            const auto changed = glyph->lastOperation();
            if (!entry.versions.empty() && (!changed || (savedAt_ && *changed <= *savedAt_))) {
                continue;
            }
        }
        SavedGlyph::Version version{withoutLastChange(glyph->propertyList()), glyph->textForKey("lastChange")};
        std::erase_if(entry.versions, [&](const auto& old) { return old.content == version.content; });
        entry.versions.push_back(std::move(version));
    }
    savedGlyphs_ = std::move(saved);
    savedAt_ = ChangeStamp::now();
}

void GSFont::stampEditedGlyphs() {
    std::optional<std::string> now;
    for (const auto& glyph : glyphs_) {
        const auto changed = glyph->lastOperation();
        // A glyph whose changes were taken back with their stamp keeps the stamp its version had.
        if (!changed || (savedAt_ && *changed <= *savedAt_) || glyph->keepsRestoredLastChange()) {
            continue;
        }
        // Edited and undone, also past a save, the glyph is what a version held: it gets that version's stamp, so
        // that its bytes are that version's again.
        const auto saved = savedGlyphs_.find(glyph.get());
        if (saved != savedGlyphs_.end() && saved->second.glyph.lock() == glyph) {
            const auto content = withoutLastChange(glyph->propertyList());
            const auto& versions = saved->second.versions;
            const auto same = std::find_if(versions.rbegin(), versions.rend(),
                                           [&](const auto& version) { return version.content == content; });
            if (same != versions.rend()) {
                glyph->setLastChange(same->stamp);
                continue;
            }
        }
        if (!now) {
            now = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss +0000")).toStdString();
        }
        glyph->setLastChange(*now);
    }
}

void GSFont::save(const fs::path& path) {
    if (unsaveable_) {
        throw FontFileError("a version of a font is never saved: " + path.string());
    }
    if (storageKind_ == StorageKind::file) {
        const fs::path target = FileTransaction::resolvedPath(path);
        saving::FolderLock lock(saving::folderOf(target), target);
        if (lock.held()) {
            saving::removeLeftoversBeside(target);
        }
        FileTransaction transaction;
        transaction.stage(target, fileText());
        transaction.commit();
        rememberSavedGlyphs();
        return;
    }
    if (storageKind_ == StorageKind::ufo) {
        saveUFO(path);
        return;
    }
    const fs::path root = FileTransaction::resolvedPath(path);
    const fs::path glyphsFolder = root / "glyphs";
    refuseLinkedFolders(root, "glyphs");
    // In its own folder the font owns the glyph files it read or last wrote. Any other glyph file there is not
    // the font's to overwrite, and goes only with the order file being replaced when that lists its glyph and the
    // order the font read or last wrote does not (another version's, checked out while the font was open, under
    // whatever file name: the font's glyph of that name takes the file back), as a UFO's glyph goes with the list
    // being replaced; one that no new order entry lists (dropped in by another program or from a terminal) stays.
    // Saved over another package, every glyph file there is that package's.
    const bool inPlace =
        root == package_.folder || (package_.folderIdentity && package_.folderIdentity == folderIdentity(root));
    std::set<std::string> owned;
    const auto present = glyphFilesIn(glyphsFolder);
    if (inPlace) {
        for (const auto& entry : package_.glyphs) {
            owned.insert(entry.second.fileName);
        }
        const auto ownOrder = orderNames(package_.order);
        const std::set<std::string> listed(ownOrder.begin(), ownOrder.end());
        std::set<std::string> names;
        for (const auto& name : orderNames(orderFileIn(root))) {
            if (!listed.count(name)) {
                owned.insert(glyphFileNameForName(name));
                names.insert(name);
            }
        }
        // Another tool may name the file otherwise ("Zother.glyph" for Zother): the glyph it holds says whose it is.
        for (const auto& file : present) {
            if (names.empty() || owned.count(file)) {
                continue;
            }
            std::optional<std::string> name;
            try {
                const auto value = parseFile(readFontFileBytes(glyphsFolder / file), file);
                const auto* glyphName = value.isDictionary() ? value.find("glyphname") : nullptr;
                name = glyphName ? plist::text(*glyphName) : std::nullopt;
            } catch (const FontFileError&) {
            }
            if (name && names.count(*name)) {
                owned.insert(file);
            }
        }
    }
    std::set<std::string> takenKeys;
    for (const auto& file : present) {
        if (inPlace && !owned.count(file)) {
            takenKeys.insert(fileNameCaseKey(file));
        }
    }
    PackagePlan plan = packagePlan(takenKeys);
    CreatedFolders createdFolders;
    createdFolders.create(saving::folderOf(root));
    // A file that is a link stays one; a changed one is written through it only where the designer plainly set
    // it up (FontFolderSave.hpp): the package's content comes from other people's commits.
    FontFolderSave transaction(root);
    transaction.makeFolder("glyphs");
    std::set<std::string> written;
    for (const auto& [relative, bytes] : plan.files) {
        written.insert(relative);
        transaction.write(relative, bytes);
    }
    // The font's files that it no longer writes belong to renamed or removed glyphs, as do an order and an
    // interface state that this font does not have.
    for (const auto& file : present) {
        if (!written.count("glyphs/" + file) && (!inPlace || owned.count(file))) {
            transaction.remove(fs::path("glyphs") / file);
        }
    }
    std::error_code ec;
    for (const char* file : {"order.plist", "UIState.plist"}) {
        if (!written.count(file) && fs::exists(fs::symlink_status(root / file, ec))) {
            transaction.remove(file);
        }
    }
    transaction.commit();
    createdFolders.keep();
    package_ = std::move(plan.baseline);
    package_.folder = root;
    package_.folderIdentity = folderIdentity(root);
    rememberSavedGlyphs();
}

void GSFont::saveUFO(const fs::path& path) {
    const fs::path root = FileTransaction::resolvedPath(path);
    auto output = ufoSource_->output(*this, root);
    // Each folder once: a UFO's glyph files share a few folders.
    std::set<fs::path> folders;
    for (const auto& [relative, bytes] : output.files) {
        folders.insert(fs::path(relative).parent_path());
    }
    for (const auto& relative : output.stale) {
        folders.insert(fs::path(relative).parent_path());
    }
    folders.insert(output.glyphFolders.begin(), output.glyphFolders.end());
    for (const auto& folder : folders) {
        refuseLinkedFolders(root, folder);
    }
    CreatedFolders createdFolders;
    createdFolders.create(saving::folderOf(root));
    FontFolderSave transaction(root);
    std::set<std::string> written;
    for (const auto& [relative, bytes] : output.files) {
        written.insert(relative);
        if (!transaction.write(relative, bytes)) {
            transaction.makeFolder(fs::path(relative).parent_path());
        }
    }
    for (const auto& relative : output.stale) {
        transaction.remove(relative);
    }
    // The glyphs that the lists being replaced name (another version's, checked out since the font was read) go
    // with them; a glyph file that no list names is the designer's, and stays with every other file there.
    for (const auto& folder : output.glyphFolders) {
        for (const auto& relative : ufo::UFOSource::listedGlyphFiles(root, folder)) {
            if (!written.count(relative)) {
                transaction.remove(relative);
            }
        }
    }
    // Saved over another UFO: what that font had beside this one's files is not this font's.
    if (output.toAnotherFolder && ufo::UFOSource::isUFO(root)) {
        for (const auto& relative : ufo::UFOSource::filesOfUFO(root)) {
            if (!written.count(relative)) {
                transaction.remove(relative);
            }
        }
    }
    // A layer folder whose files all went goes with them.
    transaction.commit(FolderTransaction::EmptiedFolders::remove);
    createdFolders.keep();
    ufoSource_ = std::move(output.baseline);
}

// MARK: Font info

unsigned GSFont::unitsPerEm() const {
    auto value = numberForKey("unitsPerEm");
    auto units = value ? integralPart<unsigned>(*value) : std::nullopt;
    return units && *units > 0 ? *units : 1000;
}

std::shared_ptr<GSFontMaster> GSFont::fontMasterForId(std::string_view id) const {
    for (const auto& master : masters_) {
        if (master->id() == id) {
            return master;
        }
    }
    return nullptr;
}

std::shared_ptr<GSFontMaster> GSFont::fontMasterAtIndex(std::size_t index) const {
    return index < masters_.size() ? masters_[index] : nullptr;
}

std::shared_ptr<GSFontMaster> GSFont::defaultFontMaster(int) const {
    if (masters_.empty()) {
        return nullptr;
    }
    for (const auto& parameter : customParameters()) {
        if (parameter.name() == "Variable Font Origin") {
            if (auto id = plist::text(parameter.value())) {
                if (auto master = fontMasterForId(*id)) {
                    return master;
                }
            }
        }
    }
    return masters_.front();
}

std::optional<std::vector<std::shared_ptr<GSMetric>>> GSFont::metrics() const {
    if (formatVersion_ < 3 || !hasMetrics_) {
        return std::nullopt;
    }
    return metrics_;
}

void GSFont::enableUpdateInterface() {
    if (interfaceUpdatesStopped_ == 0) {
        return;
    }
    if (--interfaceUpdatesStopped_ == 0) {
        // A copy: a handler may add another.
        const auto handlers = interfaceHandlers_;
        for (const auto& handler : handlers) {
            handler();
        }
    }
}

void GSFont::fontDidChange() {
    const auto handlers = editHandlers_;
    for (const auto& handler : handlers) {
        handler();
    }
}

void GSFont::elementDidChange(FontElement& element) {
    auto sync = [&](const auto& list, const char* key) {
        auto it = std::find_if(list.begin(), list.end(), [&](const auto& item) { return item.get() == &element; });
        if (it == list.end()) {
            return false;
        }
        if (auto* array = dict_.findMutable(key); array && array->isArray()) {
            const auto index = static_cast<std::size_t>(it - list.begin());
            if (index < array->count()) {
                array->setElement(index, element.propertyList());
            }
        }
        return true;
    };
    if (sync(masters_, "fontMaster") || sync(instances_, "instances") || sync(metrics_, "metrics") ||
        (formatVersion_ >= 3 && sync(axes_, "axes"))) {
        fontDidChange();
    }
}

// MARK: Glyphs

std::shared_ptr<GSGlyph> GSFont::glyphAtIndex(std::size_t index) const {
    return index < glyphs_.size() ? glyphs_[index] : nullptr;
}

std::optional<std::size_t> GSFont::indexOfGlyph(const GSGlyph& glyph) const {
    auto it = std::find_if(glyphs_.begin(), glyphs_.end(), [&](const auto& g) { return g.get() == &glyph; });
    return it == glyphs_.end() ? std::nullopt : std::optional(static_cast<std::size_t>(it - glyphs_.begin()));
}

void GSFont::invalidateLookups() {
    std::lock_guard lock(lookupMutex_);
    lookups_.valid = false;
    lookups_.byName.clear();
    lookups_.byUnicode.clear();
}

const GSFont::Lookups& GSFont::lookups() const {
    // Called with lookupMutex_ held.
    if (!lookups_.valid) {
        for (const auto& glyph : glyphs_) {
            if (auto name = glyph->name()) {
                lookups_.byName.try_emplace(*name, glyph);
            }
            if (auto unicodes = glyph->unicodes()) {
                for (const auto& unicode : *unicodes) {
                    lookups_.byUnicode.try_emplace(unicode, glyph);
                }
            }
        }
        lookups_.valid = true;
    }
    return lookups_;
}

std::shared_ptr<GSGlyph> GSFont::glyphForName(std::string_view name) const {
    std::lock_guard lock(lookupMutex_);
    const auto& byName = lookups().byName;
    auto it = byName.find(std::string(name));
    return it == byName.end() ? nullptr : it->second;
}

std::shared_ptr<GSGlyph> GSFont::glyphForId(std::string_view id) const {
    auto it = std::find_if(glyphs_.begin(), glyphs_.end(), [&](const auto& glyph) { return glyph->id() == id; });
    return it == glyphs_.end() ? nullptr : *it;
}

std::shared_ptr<GSGlyph> GSFont::glyphForUnicode(std::string_view unicode) const {
    std::lock_guard lock(lookupMutex_);
    const auto& byUnicode = lookups().byUnicode;
    auto it = byUnicode.find(std::string(unicode));
    return it == byUnicode.end() ? nullptr : it->second;
}

std::string GSFont::saveNameForName(std::string_view name) const {
    if (!glyphForName(name)) {
        return std::string(name);
    }
    for (int n = 1;; ++n) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, ".%03d", n);
        std::string candidate = std::string(name) + suffix;
        if (!glyphForName(candidate)) {
            return candidate;
        }
    }
}

std::size_t GSFont::redirectReferences(std::string_view oldName, std::string_view newName) {
    auto redirect = [&](GSLayer& layer) {
        bool changed = false;
        for (const auto& component : layer.components()) {
            if (component->componentName() == oldName) {
                component->setComponentName(newName);
                changed = true;
            }
        }
        for (const auto& hint : layer.hints()) {
            if (hint->isCorner() && hint->name() == oldName) {
                hint->setName(newName);
                changed = true;
            }
        }
        return changed;
    };
    auto refers = [&](const GSLayer& layer) {
        const auto components = layer.components();
        const auto hints = layer.hints();
        return std::any_of(components.begin(), components.end(),
                           [&](const auto& component) { return component->componentName() == oldName; }) ||
               std::any_of(hints.begin(), hints.end(),
                           [&](const auto& hint) { return hint->isCorner() && hint->name() == oldName; });
    };
    std::size_t count = 0;
    for (const auto& glyph : std::vector(glyphs_)) {
        for (const auto& layer : glyph->layers()) {
            auto background = layer->background();
            if (!refers(*layer) && !(background && refers(*background))) {
                continue;
            }
            auto* undo = glyph->undoManager();
            if (undo) {
                undo->beginUndoGrouping();
            }
            redirect(*layer);
            if (background) {
                redirect(*background);
            }
            if (undo) {
                undo->endUndoGrouping();
            }
            ++count;
        }
    }
    return count;
}

void GSFont::glyphDidChange(GSGlyph& glyph) {
    invalidateLookups();
    // A glyph that only has the font as its parent (a copy being prepared) is no edit of the font.
    const auto index = indexOfGlyph(glyph);
    if (!index) {
        return;
    }
    if (auto* glyphs = dict_.findMutable("glyphs"); storageKind_ == StorageKind::file && glyphs && glyphs->isArray()) {
        if (*index < glyphs->count()) {
            glyphs->setElement(*index, glyph.propertyList());
        }
    }
    fontDidChange();
}

void GSFont::setGlyphs(std::vector<std::shared_ptr<GSGlyph>> glyphs) {
    auto old = glyphs_;
    auto self = std::static_pointer_cast<GSFont>(shared_from_this());
    glyphs_ = std::move(glyphs);
    for (const auto& glyph : glyphs_) {
        glyph->setParent(self);
    }
    if (auto* undo = undoManager(); undo && undo->isUndoRegistrationEnabled()) {
        std::weak_ptr<GSFont> weak = self;
        undo->registerUndo([weak, old] {
            if (auto font = weak.lock()) {
                font->setGlyphs(old);
            }
        });
    }
    if (storageKind_ == StorageKind::file) {
        std::vector<plist::Value> values;
        values.reserve(glyphs_.size());
        for (const auto& glyph : glyphs_) {
            values.push_back(glyph->propertyList());
        }
        plist::setValueForKey(dict_, "glyphs", plist::makeList(values, dict_.find("glyphs")));
    }
    invalidateLookups();
    fontDidChange();
}

void GSFont::addGlyph(std::shared_ptr<GSGlyph> glyph) {
    insertGlyph(std::move(glyph), glyphs_.size());
}

void GSFont::insertGlyph(std::shared_ptr<GSGlyph> glyph, std::size_t index) {
    if (!glyph) {
        return;
    }
    if (std::find(glyphs_.begin(), glyphs_.end(), glyph) != glyphs_.end()) {
        return;
    }
    auto owner = glyph->font();
    if (owner && owner.get() != this &&
        std::find(owner->glyphs_.begin(), owner->glyphs_.end(), glyph) != owner->glyphs_.end()) {
        glyph = glyph->copy();
    }
    const auto name = glyph->name().value_or("");
    if (name.empty()) {
        throw GlyphNameError("a glyph without a name cannot join a font");
    }
    if (glyphForName(name)) {
        throw GlyphNameError("the font already has a glyph named " + name);
    }
    glyph->adoptFormatVersion(formatVersion_);
    auto glyphs = glyphs_;
    glyphs.insert(glyphs.begin() + std::ptrdiff_t(std::min(index, glyphs.size())), glyph);
    setGlyphs(std::move(glyphs));
    glyph->lastOperation_.store(ChangeStamp::now(), std::memory_order_relaxed);
}

void GSFont::removeGlyph(const std::shared_ptr<GSGlyph>& glyph) {
    auto glyphs = glyphs_;
    if (std::erase(glyphs, glyph) > 0) {
        setGlyphs(std::move(glyphs));
    }
}

} // namespace quorvel::host

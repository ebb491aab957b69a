#include "host/GSFont.hpp"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>

#include "host/ChangeStamp.hpp"
#include "host/GSAxis.hpp"
#include "host/GSFontMaster.hpp"
#include "host/GSGlyph.hpp"
#include "host/GSInstance.hpp"
#include "host/GSMetric.hpp"
#include "host/GlyphFileName.hpp"
#include "host/UndoManager.hpp"

namespace quorvel::host {

namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw FontFileError("cannot read " + path.string());
    }
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) {
        throw FontFileError("cannot read " + path.string());
    }
    return bytes;
}

plist::Value parseFile(std::string_view bytes, const std::string& what) {
    try {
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

/// Writes through a temporary file beside the target, so a failed write never leaves half a file.
void writeFile(const fs::path& path, std::string_view bytes) {
    fs::path temporary = path;
    temporary += ".quorvel-saving";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) {
            throw FontFileError("cannot write " + path.string());
        }
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.flush();
        if (!out) {
            std::error_code ec;
            fs::remove(temporary, ec);
            throw FontFileError("cannot write " + path.string());
        }
    }
    std::error_code ec;
    fs::rename(temporary, path, ec);
    if (ec) {
        fs::remove(temporary, ec);
        throw FontFileError("cannot write " + path.string() + ": " + ec.message());
    }
}

void writeFileIfChanged(const fs::path& path, std::string_view bytes) {
    std::error_code ec;
    if (fs::is_regular_file(path, ec)) {
        std::ifstream in(path, std::ios::binary);
        std::string existing{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (existing == bytes) {
            return;
        }
    }
    writeFile(path, bytes);
}

} // namespace

GSFont::GSFont() : PlistObject(plist::makeDictionary(), 3) {
    plist::setValueForKey(dict_, ".formatVersion", plist::makeString("3"));
    plist::setValueForKey(dict_, "glyphs", plist::makeList({}));
    plist::setValueForKey(dict_, "unitsPerEm", plist::makeString("1000"));
}

GSFont::GSFont(plist::Value dictionary, int formatVersion) : PlistObject(std::move(dictionary), formatVersion) {}

GSFont::GSFont(const GSFont& other)
    : PlistObject(other), storageKind_(other.storageKind_), trailer_(other.trailer_),
      packageOrder_(other.packageOrder_), packageOrderNames_(other.packageOrderNames_),
      packageUIState_(other.packageUIState_) {
    for (const auto& glyph : other.glyphs_) {
        glyphs_.push_back(glyph->copy());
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
    plist::Value root = parseFile(text, "the font file");
    if (!root.isDictionary()) {
        throw FontFileError("the font file does not hold a font");
    }
    const int formatVersion = formatVersionOf(root);
    std::shared_ptr<GSFont> font(new GSFont(root, formatVersion));
    font->trailer_ = trailerOf(text);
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
    std::error_code ec;
    std::shared_ptr<GSFont> font;
    if (fs::is_directory(path, ec)) {
        font = openPackage(path);
    } else {
        const std::string bytes = readFile(path);
        try {
            font = fromFileText(bytes);
        } catch (const FontFileError& error) {
            throw FontFileError(path.string() + ": " + error.what());
        }
    }
    font->filePath_ = path;
    return font;
}

std::shared_ptr<GSFont> GSFont::openPackage(const fs::path& path) {
    const fs::path infoPath = path / "fontinfo.plist";
    const std::string infoBytes = readFile(infoPath);
    plist::Value info = parseFile(infoBytes, infoPath.string());
    if (!info.isDictionary()) {
        throw FontFileError(infoPath.string() + " does not hold font info");
    }
    const int formatVersion = formatVersionOf(info);
    std::shared_ptr<GSFont> font(new GSFont(info, formatVersion));
    font->storageKind_ = StorageKind::package;
    font->trailer_ = trailerOf(infoBytes);
    font->readElements();

    std::error_code ec;
    if (fs::is_regular_file(path / "order.plist", ec)) {
        const std::string bytes = readFile(path / "order.plist");
        font->packageOrder_ = parseFile(bytes, (path / "order.plist").string());
    }
    if (fs::is_regular_file(path / "UIState.plist", ec)) {
        const std::string bytes = readFile(path / "UIState.plist");
        font->packageUIState_ = parseFile(bytes, (path / "UIState.plist").string());
    }

    // Glyph files, sorted by name so that glyphs the order leaves out come in a fixed order.
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(path / "glyphs", ec)) {
        if (entry.path().extension() == ".glyph" && entry.is_regular_file()) {
            files.push_back(entry.path().filename().string());
        }
    }
    std::sort(files.begin(), files.end());
    std::vector<std::shared_ptr<GSGlyph>> glyphs;
    std::unordered_map<std::string, std::size_t> byName;
    for (const auto& file : files) {
        const fs::path glyphPath = path / "glyphs" / file;
        plist::Value value = parseFile(readFile(glyphPath), glyphPath.string());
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
        glyph->packageFileName_ = file;
        if (auto name = glyph->name()) {
            byName.emplace(*name, glyphs.size());
        }
        glyphs.push_back(std::move(glyph));
    }
    std::vector<bool> placed(glyphs.size(), false);
    if (font->packageOrder_) {
        for (const auto& element : font->packageOrder_->elements()) {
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
    for (const auto& glyph : font->glyphs_) {
        font->packageOrderNames_.push_back(glyph->name().value_or(""));
        font->packageGlyphFiles_.push_back(glyph->packageFileName_);
    }
    return font;
}

// MARK: Writing

std::string GSFont::fileText() const {
    std::string text;
    if (storageKind_ == StorageKind::file) {
        dict_.encode(text);
    } else {
        plist::Value root = dict_;
        std::vector<plist::Value> glyphs;
        glyphs.reserve(glyphs_.size());
        for (const auto& glyph : glyphs_) {
            glyphs.push_back(glyph->propertyList());
        }
        plist::setValueForKey(root, "glyphs", plist::makeList(glyphs));
        root.encode(text);
    }
    text += trailer_;
    return text;
}

std::vector<std::pair<std::string, std::string>> GSFont::packageFiles() const {
    std::vector<std::pair<std::string, std::string>> files;
    plist::Value info = dict_;
    info.remove("glyphs");
    files.emplace_back("fontinfo.plist", info.encoded() + trailer_);

    std::vector<std::string> names;
    std::set<std::string> used;
    for (const auto& glyph : glyphs_) {
        const auto name = glyph->name().value_or("");
        names.push_back(name);
        std::string file = glyph->packageFileName_;
        if (file.empty() || glyphNameForFileName(file) != name) {
            file = glyphFileNameForName(name);
        }
        // Two glyphs never share a file: a clash keeps the first and numbers the next.
        for (int n = 1; !used.insert(file).second; ++n) {
            file = glyphFileNameForName(name + "." + std::to_string(n));
        }
        files.emplace_back("glyphs/" + file, glyph->propertyList().encoded() + "\n");
    }
    if (packageOrder_ && names == packageOrderNames_) {
        files.emplace_back("order.plist", packageOrder_->encoded() + "\n");
    } else {
        std::vector<plist::Value> order;
        for (const auto& name : names) {
            order.push_back(plist::makeString(name));
        }
        const plist::Value* like = packageOrder_ ? &*packageOrder_ : nullptr;
        files.emplace_back("order.plist", plist::makeList(order, like).encoded() + "\n");
    }
    if (packageUIState_) {
        files.emplace_back("UIState.plist", packageUIState_->encoded() + "\n");
    }
    return files;
}

void GSFont::save(const fs::path& path) const {
    if (storageKind_ == StorageKind::file) {
        writeFile(path, fileText());
        return;
    }
    std::error_code ec;
    fs::create_directories(path / "glyphs", ec);
    if (ec) {
        throw FontFileError("cannot create " + (path / "glyphs").string() + ": " + ec.message());
    }
    std::set<std::string> written;
    for (const auto& [relative, bytes] : packageFiles()) {
        writeFileIfChanged(path / relative, bytes);
        written.insert(relative);
    }
    // Glyph files this font read and no longer writes belong to renamed or removed glyphs.
    for (const auto& file : packageGlyphFiles_) {
        if (!file.empty() && !written.count("glyphs/" + file)) {
            fs::remove(path / "glyphs" / file, ec);
        }
    }
}

// MARK: Font info

unsigned GSFont::unitsPerEm() const {
    auto value = numberForKey("unitsPerEm");
    return value && *value > 0 ? static_cast<unsigned>(*value) : 1000;
}

std::shared_ptr<GSFontMaster> GSFont::fontMasterForId(std::string_view id) const {
    for (const auto& master : masters_) {
        if (master->id() == id) {
            return master;
        }
    }
    return nullptr;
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
    if (sync(masters_, "fontMaster") || sync(instances_, "instances") || sync(metrics_, "metrics")) {
        return;
    }
    if (formatVersion_ >= 3) {
        sync(axes_, "axes");
    }
}

// MARK: Glyphs

std::shared_ptr<GSGlyph> GSFont::glyphAtIndex(std::size_t index) const {
    return index < glyphs_.size() ? glyphs_[index] : nullptr;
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

void GSFont::glyphDidChange(GSGlyph& glyph) {
    invalidateLookups();
    if (storageKind_ != StorageKind::file) {
        return;
    }
    auto it = std::find_if(glyphs_.begin(), glyphs_.end(), [&](const auto& g) { return g.get() == &glyph; });
    if (it == glyphs_.end()) {
        return;
    }
    if (auto* glyphs = dict_.findMutable("glyphs"); glyphs && glyphs->isArray()) {
        const auto index = static_cast<std::size_t>(it - glyphs_.begin());
        if (index < glyphs->count()) {
            glyphs->setElement(index, glyph.propertyList());
        }
    }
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
}

void GSFont::addGlyph(std::shared_ptr<GSGlyph> glyph) {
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
    auto glyphs = glyphs_;
    glyphs.push_back(glyph);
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

/*
 * Converts changesets to a compact byte form and back, and measures the memory they take. encode()
 * sorts glyphs and layers, gathers repeated layer ids into a text table and repeated id lists into
 * a pattern table, then writes one record per glyph that refers to those tables. decode() checks
 * version, length and digest before it reads the sections in the same order. Both directions share
 * the tags, the info byte, the end check and the cost formula, so a change to one side must be
 * matched on the other, and files already stored then need a new version.
 */
#include "Quorvel/changesets/FontChangeset.hpp"

#include "foundation/Digest.hpp"
#include "foundation/HashCombine.hpp"
#include "foundation/Unicode.hpp"

#include <algorithm>
#include <deque>
#include <map>

namespace quorvel {

namespace {

// Touches ASCII letters only and, unlike std::toupper, does not depend on the locale, so the same
// id is written alike everywhere.
char upper(char c) noexcept {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

/// The form under which a layer id is counted, sorted and written: UUIDs upper case, other texts as given.
std::string canonicalLayerID(const LayerID& id) {
    std::string text = id.rawValue();
    if (id.isUUID()) {
        std::transform(text.begin(), text.end(), text.begin(), upper);
    }
    return text;
}

/// Texts ordered by their Unicode scalar values after canonical composition; UTF-8 byte order is that order.
struct TextLess {
    // Compares composed forms, so a letter with a combining accent and its single-character form
    // are equivalent here although their bytes differ.
    bool operator()(const std::string& a, const std::string& b) const { return key(a) < key(b); }
    static std::string key(const std::string& text) {
        // Composition leaves ASCII text unchanged, so the common case skips it.
        const bool ascii =
            std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        return ascii ? text : unicode::precomposed(text);
    }
};

// A section may be missing and is recognised by its first byte alone, so the three section tags
// must differ. The end tag stands where a value or reference tag could stand, so it must differ
// from those four.
constexpr std::uint8_t textSectionTag = 0x54;
constexpr std::uint8_t patternSectionTag = 0x50;
constexpr std::uint8_t glyphSectionTag = 0x47;
constexpr std::uint8_t endTag = 0x2E;
constexpr std::uint8_t stringTag = 0x73;
constexpr std::uint8_t uuidTag = 0x75;
constexpr std::uint8_t textReferenceTag = 0x74;
constexpr std::uint8_t patternReferenceTag = 0x70;
// With at most 255 entries, indexes run from 0 to 254 and fit into the single byte of a reference.
constexpr std::size_t tableLimit = 255;
/// The longest text the text table shares. Every reference to a shared text copies it into the changeset, so a
/// long one referenced from every glyph took memory and time in the square of the file's size; short ones keep
/// both in proportion to it. Longer layer ids (never a UUID) are written inline each time.
constexpr std::size_t sharedTextLimit = 64;
/// Node, key and bucket overheads of the hash maps, roughly as libstdc++ lays them out.
constexpr std::size_t glyphMemoryOverhead = 128;
// A reference to a shared text of 64 bytes builds 80 + 64 = 144 bytes from 3 bytes of file: two
// for the reference, one for the layer's info. That is exactly the 48 per byte allowed below, so
// this value, sharedTextLimit and builtPerByteRead can only be changed together.
constexpr std::size_t layerMemoryOverhead = 80;
/// The memory a decoded changeset may take per byte read. A byte may stand for a whole layer (an info byte of a
/// shared pattern), which takes about 150 bytes, so a crafted file of 16 MB decoded to 15 million layers and
/// 2.3 GB. The encoder stays within this: a glyph written without a pattern takes at most 48 bytes per byte.
constexpr std::size_t builtPerByteRead = 48;

/// What a glyph record builds: its name and layer ids (each at least the room a std::string keeps inside itself),
/// and their nodes.
template <typename IDs, typename Size> std::size_t glyphRecordCost(std::string_view name, const IDs& ids, Size sizeOf) {
    // Counting at least 15 bytes for each text keeps very short names and ids from looking cheaper
    // than the string objects that hold them.
    constexpr std::size_t shortTextRoom = 15;
    std::size_t cost = glyphMemoryOverhead + std::max(name.size(), shortTextRoom);
    for (const auto& id : ids) {
        cost += layerMemoryOverhead + std::max<std::size_t>(sizeOf(id), shortTextRoom);
    }
    return cost;
}

// The top bit holds the status and the low four bits the color: modified with color 3 gives 0x83,
// added with color 3 gives 0x03. A color above 15 does not fit and is written as none.
std::uint8_t infoByte(const FontChangeset::Info& info) {
    const std::uint8_t color = info.sourceColor.rawValue > 15 ? FontChangeset::Color::none : info.sourceColor.rawValue;
    return static_cast<std::uint8_t>((info.status == FontChangeset::Status::modified ? 0x80 : 0x00) | color);
}

FontChangeset::Info infoFromByte(std::uint8_t byte) {
    return {byte & 0x80 ? FontChangeset::Status::modified : FontChangeset::Status::added,
            FontChangeset::Color(static_cast<std::uint8_t>(byte & 0x0F))};
}

// The encoded value starts with its tag. A UUID has a fixed length and needs no terminator; a text
// runs up to the zero byte added here.
void appendValue(std::vector<std::uint8_t>& out, const std::string& text) {
    const auto bytes = LayerID(text).encode();
    out.insert(out.end(), bytes.begin(), bytes.end());
    if (bytes.front() != uuidTag) {
        out.push_back(0x00);
    }
}

// Must agree with appendValue: a tag and 16 bytes for a UUID, otherwise a tag, the text and its
// zero byte, so 7 characters take 9 bytes.
std::size_t inlineSize(const std::string& text) {
    return LayerID(text).isUUID() ? 17 : text.size() + 2;
}

// A zero byte inside a text would end it early when read, and the reader rejects bytes that are
// not UTF-8.
bool isStorableText(std::string_view text) noexcept {
    return text.find('\0') == std::string_view::npos && unicode::isValidUTF8(text);
}

using Kind = FontChangeset::DecodingError::Kind;

/// The length of the bytes (little-endian) and the first bytes of their SHA-1 digest: a cut or damaged file
/// fails it, where the sections alone would often still read as a smaller changeset.
std::array<std::uint8_t, FontChangeset::endCheckSize> changesetEndCheck(std::span<const std::uint8_t> bytes) {
    std::array<std::uint8_t, FontChangeset::endCheckSize> check{};
    const auto length = static_cast<std::uint32_t>(bytes.size());
    for (std::size_t i = 0; i < 4; ++i) {
        // Low byte first: a length of 300, which is 0x12C, is stored as 2C 01 00 00.
        check[i] = static_cast<std::uint8_t>(length >> (8 * i));
    }
    const auto digest = Digest::of(Digest::Algorithm::sha1,
                                   std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    std::copy_n(digest.begin(), FontChangeset::endCheckSize - 4, check.begin() + 4);
    return check;
}

/// A one-pass reader over the file's bytes; it never looks back.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> data) : data_(data) {}

    // peek() and next() do not check bounds, so callers ask atEnd() first; take() likewise needs a
    // count no greater than remaining().
    bool atEnd() const noexcept { return position_ >= data_.size(); }
    std::uint8_t peek() const noexcept { return data_[position_]; }
    std::uint8_t next() noexcept { return data_[position_++]; }
    std::size_t remaining() const noexcept { return data_.size() - position_; }
    std::size_t position() const noexcept { return position_; }

    /// The bytes up to the next 0x00, consumed with it; none when no 0x00 follows or the bytes are not UTF-8.
    std::optional<std::string> terminatedText() {
        const auto rest = data_.subspan(position_);
        const auto end = std::find(rest.begin(), rest.end(), std::uint8_t{0});
        if (end == rest.end()) {
            return std::nullopt;
        }
        std::string text(reinterpret_cast<const char*>(rest.data()), static_cast<std::size_t>(end - rest.begin()));
        if (!unicode::isValidUTF8(text)) {
            return std::nullopt;
        }
        // The position moves only on success, past the text and its zero byte.
        position_ += text.size() + 1;
        return text;
    }

    std::span<const std::uint8_t> take(std::size_t count) {
        const auto bytes = data_.subspan(position_, count);
        position_ += count;
        return bytes;
    }

private:
    std::span<const std::uint8_t> data_;
    std::size_t position_ = 0;
};

// Expects the tag to have been consumed already and the reader to stand on the value's first byte.
std::string readInlineValue(Reader& reader, std::uint8_t tag) {
    if (tag == stringTag) {
        auto text = reader.terminatedText();
        if (!text) {
            throw FontChangeset::DecodingError(Kind::invalidStringValue);
        }
        return std::move(*text);
    }
    if (reader.remaining() < 16) {
        throw FontChangeset::DecodingError(Kind::invalidUUIDValue);
    }
    // The tag is put back in front, because LayerID::decode takes the same form that
    // LayerID::encode produces.
    std::vector<std::uint8_t> value{uuidTag};
    const auto bytes = reader.take(16);
    value.insert(value.end(), bytes.begin(), bytes.end());
    return LayerID::decode(value).rawValue();
}

const char* kindName(Kind kind) {
    // Without a default case, a compiler can warn when a new kind has no name here.
    switch (kind) {
    case Kind::outdatedVersion:
        return "outdatedVersion";
    case Kind::unsupportedVersion:
        return "unsupportedVersion";
    case Kind::illegalValueTag:
        return "illegalValueTag";
    case Kind::textOffsetOutOfBounds:
        return "textOffsetOutOfBounds";
    case Kind::patternsOffsetOutOfBounds:
        return "patternsOffsetOutOfBounds";
    case Kind::missingVersion:
        return "missingVersion";
    case Kind::invalidUUIDValue:
        return "invalidUUIDValue";
    case Kind::invalidStringValue:
        return "invalidStringValue";
    case Kind::tooManyTextValues:
        return "tooManyTextValues";
    case Kind::unterminatedTextSection:
        return "unterminatedTextSection";
    case Kind::patternCountOutOfBounds:
        return "patternCountOutOfBounds";
    case Kind::tooManyPatterns:
        return "tooManyPatterns";
    case Kind::invalidGlyphName:
        return "invalidGlyphName";
    case Kind::missingInfo:
        return "missingInfo";
    case Kind::missingTextOffset:
        return "missingTextOffset";
    case Kind::missingPatternsOffset:
        return "missingPatternsOffset";
    case Kind::contentPastEnd:
        return "contentPastEnd";
    case Kind::lengthMismatch:
        return "lengthMismatch";
    case Kind::checksumMismatch:
        return "checksumMismatch";
    case Kind::outOfProportion:
        return "outOfProportion";
    }
    return "unknown";
}

} // namespace

std::optional<FontChangeset::Status> FontChangeset::status(int rawValue) noexcept {
    if (rawValue == 2) {
        return Status::added;
    }
    if (rawValue == 3) {
        return Status::modified;
    }
    return std::nullopt;
}

bool operator==(const FontChangeset::Glyph& a, const FontChangeset::Glyph& b) {
    // With equal layer counts, finding each of a's layers in b is enough; without the size check,
    // extra layers in b would go unnoticed.
    if (a.info != b.info || a.layers.size() != b.layers.size()) {
        return false;
    }
    return std::all_of(a.layers.begin(), a.layers.end(), [&](const auto& entry) {
        const auto found = b.layers.find(entry.first);
        return found != b.layers.end() && found->second == entry.second;
    });
}

std::array<std::uint8_t, 20> FontChangeset::ID::digest() const {
    Digest sha1(Digest::Algorithm::sha1);
    // The commit id has a fixed width of 20 bytes, so the path can follow without a separator and
    // two different pairs never feed the same bytes to the digest.
    sha1.update(std::string_view(reinterpret_cast<const char*>(commitOID.data()), 20));
    sha1.update(filePath.bytes());
    const auto bytes = sha1.finish();
    std::array<std::uint8_t, 20> result{};
    std::copy_n(bytes.begin(), 20, result.begin());
    return result;
}

std::string FontChangeset::ID::digestText() const {
    const auto bytes = digest();
    return Digest::hex(bytes);
}

// Layout: version, text table, pattern table, glyph records, end check; an empty section is left
// out altogether. Call it only when isEncodable() holds, since nothing here rejects a name that
// could not be read back.
std::vector<std::uint8_t> FontChangeset::encode() const {
    std::vector<std::uint8_t> out{currentVersion};

    // Layer ids in canonical form, per glyph in ascending order, with their infos.
    struct SortedGlyph {
        // Points into this changeset's map, which stays unchanged while the entries are in use.
        const std::string* name;
        const Glyph* glyph;
        std::vector<std::pair<std::string, Info>> layers;
    };
    std::vector<SortedGlyph> sorted;
    sorted.reserve(glyphs.size());
    // Spellings that TextLess treats as equal share one count, under the spelling met first.
    // textIndex compares bytes, so another spelling is not found there and is written inline.
    std::map<std::string, std::size_t, TextLess> counts;
    for (const auto& [name, glyph] : glyphs) {
        SortedGlyph entry{&name, &glyph, {}};
        entry.layers.reserve(glyph.layers.size());
        for (const auto& [id, info] : glyph.layers) {
            entry.layers.emplace_back(canonicalLayerID(id), info);
        }
        // The hash map has no fixed order. Sorting gives two glyphs with the same ids the same
        // sequence, without which their reference lists would differ and never form a pattern.
        std::sort(entry.layers.begin(), entry.layers.end(),
                  [](const auto& a, const auto& b) { return TextLess{}(a.first, b.first); });
        for (const auto& layer : entry.layers) {
            ++counts[layer.first];
        }
        sorted.push_back(std::move(entry));
    }
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return TextLess{}(*a.name, *b.name); });

    // Text table: ids shared by two or more glyphs, dearest inline cost first.
    std::vector<std::pair<std::size_t, std::string>> textCandidates;
    for (const auto& [id, count] : counts) {
        // An id used once gains nothing from the table: it would be stored there in full and
        // referenced on top.
        if (count >= 2 && id.size() <= sharedTextLimit) {
            // The weight is what the id would take if written inline every time: a UUID in 10
            // glyphs weighs 170, a 7-character text in 12 glyphs 108, so the UUID comes first.
            textCandidates.emplace_back(count * inlineSize(id), id);
        }
    }
    std::stable_sort(textCandidates.begin(), textCandidates.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    // Ids cut off here are written inline, and a glyph that uses one of them cannot use a pattern.
    if (textCandidates.size() > tableLimit) {
        textCandidates.resize(tableLimit);
    }
    std::unordered_map<std::string, std::uint8_t> textIndex;
    if (!textCandidates.empty()) {
        out.push_back(textSectionTag);
        for (const auto& [weight, id] : textCandidates) {
            // The size before insertion is the index, so the first id gets 0, matching its
            // position in the file.
            textIndex.emplace(id, static_cast<std::uint8_t>(textIndex.size()));
            appendValue(out, id);
        }
        out.push_back(endTag);
    }

    // Pattern table: lists of text references shared by two or more glyphs.
    std::vector<std::optional<std::vector<std::uint8_t>>> referenceLists;
    referenceLists.reserve(sorted.size());
    std::map<std::vector<std::uint8_t>, std::size_t> listCounts;
    for (const auto& glyph : sorted) {
        std::vector<std::uint8_t> references;
        // A glyph without layers gets no list: a pattern of length 0 would read as the end of the
        // pattern table.
        bool allReferences = !glyph.layers.empty();
        for (const auto& layer : glyph.layers) {
            const auto found = textIndex.find(layer.first);
            if (found == textIndex.end()) {
                allReferences = false;
                break;
            }
            references.push_back(found->second);
        }
        if (allReferences) {
            ++listCounts[references];
            referenceLists.emplace_back(std::move(references));
        } else {
            // The empty entry keeps this vector in step with the sorted glyphs, which the writing
            // loop relies on when it uses one index for both.
            referenceLists.emplace_back(std::nullopt);
        }
    }
    std::vector<std::pair<std::size_t, std::vector<std::uint8_t>>> patternCandidates;
    for (const auto& [list, count] : listCounts) {
        if (count >= 2) {
            patternCandidates.emplace_back(count * list.size(), list);
        }
    }
    // Heavier lists first. For equal weights, such as 3 glyphs with 4 ids and 2 glyphs with 6, the
    // longer list wins.
    std::stable_sort(patternCandidates.begin(), patternCandidates.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first) {
            return a.first > b.first;
        }
        return a.second.size() > b.second.size();
    });
    if (patternCandidates.size() > tableLimit) {
        patternCandidates.resize(tableLimit);
    }
    std::map<std::vector<std::uint8_t>, std::uint8_t> patternIndex;
    if (!patternCandidates.empty()) {
        out.push_back(patternSectionTag);
        for (const auto& [weight, list] : patternCandidates) {
            patternIndex.emplace(list, static_cast<std::uint8_t>(patternIndex.size()));
            out.push_back(static_cast<std::uint8_t>(list.size()));
            out.insert(out.end(), list.begin(), list.end());
        }
        // A count of 0 ends the table.
        out.push_back(0x00);
    }

    // A changeset without glyphs is therefore just the version byte and the end check.
    if (!sorted.empty()) {
        out.push_back(glyphSectionTag);
    }
    // Running sum over all glyphs so far, kept with the same formula as in decode().
    std::size_t built = 0;
    for (std::size_t g = 0; g < sorted.size(); ++g) {
        const auto& glyph = sorted[g];
        out.insert(out.end(), glyph.name->begin(), glyph.name->end());
        out.push_back(0x00);
        out.push_back(infoByte(glyph.glyph->info));
        built += glyphRecordCost(*glyph.name, glyph.layers, [](const auto& layer) { return layer.first.size(); });
        // A pattern only while the file stays in the proportion the reader allows; each layer written on its own
        // keeps it there.
        auto pattern = referenceLists[g] ? patternIndex.find(*referenceLists[g]) : patternIndex.end();
        // The 3 stands for the two pattern bytes and the end tag; the infos add one byte per
        // layer. Take one-letter glyphs sharing one pattern of 100 UUIDs: each builds 143 + 100 *
        // 116 = 11,743 bytes, while its 106 bytes of file allow 5,088. The 1,807 bytes written
        // before the records cover that gap for 13 glyphs; the 14th is written layer by layer,
        // which earns allowance back, so a later glyph may use the pattern again.
        if (pattern != patternIndex.end() && built > builtPerByteRead * (out.size() + 3 + glyph.layers.size())) {
            pattern = patternIndex.end();
        }
        if (pattern != patternIndex.end()) {
            out.push_back(patternReferenceTag);
            out.push_back(pattern->second);
        } else {
            for (const auto& layer : glyph.layers) {
                const auto found = textIndex.find(layer.first);
                if (found != textIndex.end()) {
                    out.push_back(textReferenceTag);
                    out.push_back(found->second);
                } else {
                    appendValue(out, layer.first);
                }
            }
        }
        out.push_back(endTag);
        // Infos carry no id. The reader assigns them by position, so they must follow in the order
        // of the references above.
        for (const auto& layer : glyph.layers) {
            out.push_back(infoByte(layer.second));
        }
    }
    appendEndCheck(out);
    return out;
}

// The check covers whatever the vector holds at the time of the call, version byte included, so it
// has to be the last thing appended.
void FontChangeset::appendEndCheck(std::vector<std::uint8_t>& bytes) {
    const auto check = changesetEndCheck(bytes);
    bytes.insert(bytes.end(), check.begin(), check.end());
}

bool FontChangeset::isEncodable() const noexcept {
    // An empty glyph name is refused because decode() treats it as an invalid record.
    return std::all_of(glyphs.begin(), glyphs.end(), [](const auto& glyph) {
        return !glyph.first.empty() && isStorableText(glyph.first) &&
               std::all_of(glyph.second.layers.begin(), glyph.second.layers.end(),
                           [](const auto& layer) { return isStorableText(layer.first.rawValue()); });
    });
}

// Returns a whole changeset or throws DecodingError; a partial result never gets out.
FontChangeset FontChangeset::decode(std::span<const std::uint8_t> data) {
    if (data.empty()) {
        throw DecodingError(Kind::missingVersion);
    }
    // Tested before length and digest, so that a file of another version is reported as such even
    // if its end is laid out differently.
    if (const auto version = data.front(); version < currentVersion) {
        throw DecodingError(Kind::outdatedVersion, version);
    } else if (version > currentVersion) {
        throw DecodingError(Kind::unsupportedVersion, version);
    }
    if (data.size() < 1 + endCheckSize) {
        throw DecodingError(Kind::lengthMismatch);
    }
    const auto sections = data.first(data.size() - endCheckSize);
    const auto expected = changesetEndCheck(sections);
    const auto stored = data.last(endCheckSize);
    // The length is compared first, so a file that was cut short is reported as a length mismatch
    // and not as a damaged one.
    if (!std::equal(expected.begin(), expected.begin() + 4, stored.begin())) {
        throw DecodingError(Kind::lengthMismatch);
    }
    if (!std::equal(expected.begin() + 4, expected.end(), stored.begin() + 4)) {
        throw DecodingError(Kind::checksumMismatch);
    }
    Reader reader(sections);
    reader.next();

    std::vector<std::string> texts;
    if (!reader.atEnd() && reader.peek() == textSectionTag) {
        reader.next();
        while (true) {
            if (reader.atEnd()) {
                throw DecodingError(Kind::unterminatedTextSection);
            }
            const auto tag = reader.next();
            if (tag == endTag) {
                break;
            }
            // Tested after the end tag, so a table of exactly 255 texts still passes.
            if (texts.size() >= tableLimit) {
                throw DecodingError(Kind::tooManyTextValues);
            }
            if (tag != stringTag && tag != uuidTag) {
                throw DecodingError(Kind::illegalValueTag, tag);
            }
            texts.push_back(readInlineValue(reader, tag));
            // encode() never shares a longer text, and the proportion between bytes read and
            // memory built rests on that limit.
            if (texts.back().size() > sharedTextLimit) {
                throw DecodingError(Kind::invalidStringValue);
            }
        }
    }
    const auto text = [&](std::uint8_t index) -> const std::string& {
        if (index >= texts.size()) {
            // The error carries the highest valid index: 2 for a table of three texts, -1 for an
            // empty one.
            throw DecodingError(Kind::textOffsetOutOfBounds, 0, index, static_cast<int>(texts.size()) - 1);
        }
        return texts[index];
    };

    // Patterns point into the text table, which is complete by now; adding to it later could move
    // its strings and leave these pointers dangling.
    std::vector<std::vector<const std::string*>> patterns;
    if (!reader.atEnd() && reader.peek() == patternSectionTag) {
        reader.next();
        while (!reader.atEnd()) {
            const auto count = reader.next();
            if (count == 0) {
                break;
            }
            if (patterns.size() >= tableLimit) {
                throw DecodingError(Kind::tooManyPatterns);
            }
            if (reader.remaining() < count) {
                throw DecodingError(Kind::patternCountOutOfBounds);
            }
            std::vector<const std::string*> pattern;
            pattern.reserve(count);
            for (const auto index : reader.take(count)) {
                pattern.push_back(&text(index));
            }
            patterns.push_back(std::move(pattern));
        }
    }

    FontChangeset changeset;
    if (!reader.atEnd() && reader.peek() == glyphSectionTag) {
        reader.next();
        // Ids of the record in order: entries of the text table, or inline values kept in `inlineIDs`.
        std::vector<const std::string*> layerIDs;
        // A deque, because adding at its end leaves earlier elements where they are. A vector
        // could move them when it grows, and layerIDs points at them.
        std::deque<std::string> inlineIDs;
        std::size_t built = 0;
        // Each id collected is owed an info byte further on, so more ids than bytes left cannot make a whole
        // record: refusing at once keeps memory and work in proportion to the file, however the ids repeat.
        const auto makeRoom = [&](std::size_t count) {
            if (layerIDs.size() + count > reader.remaining()) {
                throw DecodingError(Kind::missingInfo);
            }
        };
        // The glyph section has no end tag: records follow one another up to the end check.
        while (!reader.atEnd()) {
            auto name = reader.terminatedText();
            if (!name || name->empty()) {
                throw DecodingError(Kind::invalidGlyphName);
            }
            if (reader.atEnd()) {
                throw DecodingError(Kind::missingInfo);
            }
            Glyph glyph{infoFromByte(reader.next()), {}};
            // Cleared together for each record, since the first list may point into the second.
            layerIDs.clear();
            inlineIDs.clear();
            while (!reader.atEnd()) {
                const auto tag = reader.next();
                if (tag == endTag) {
                    break;
                }
                if (tag == textReferenceTag) {
                    if (reader.atEnd()) {
                        throw DecodingError(Kind::missingTextOffset);
                    }
                    const auto& id = text(reader.next());
                    makeRoom(1);
                    layerIDs.push_back(&id);
                } else if (tag == patternReferenceTag) {
                    if (reader.atEnd()) {
                        throw DecodingError(Kind::missingPatternsOffset);
                    }
                    const auto index = reader.next();
                    if (index >= patterns.size()) {
                        throw DecodingError(Kind::patternsOffsetOutOfBounds, 0, index,
                                            static_cast<int>(patterns.size()) - 1);
                    }
                    // The whole pattern is tested before it is copied: 40 ids with 30 bytes left
                    // are refused without growing the list.
                    makeRoom(patterns[index].size());
                    layerIDs.insert(layerIDs.end(), patterns[index].begin(), patterns[index].end());
                } else if (tag == stringTag || tag == uuidTag) {
                    inlineIDs.push_back(readInlineValue(reader, tag));
                    makeRoom(1);
                    layerIDs.push_back(&inlineIDs.back());
                } else {
                    throw DecodingError(Kind::illegalValueTag, tag);
                }
            }
            // Refused before it is built when the record would take more memory than the bytes read allow.
            built += glyphRecordCost(*name, layerIDs, [](const std::string* id) { return id->size(); });
            // The position now lies behind the end tag, so adding one info byte per id gives the
            // size encode() compared against. An unused allowance from the tables and earlier
            // records counts towards later ones.
            if (built > builtPerByteRead * (reader.position() + layerIDs.size())) {
                throw DecodingError(Kind::outOfProportion);
            }
            glyph.layers.reserve(layerIDs.size());
            for (const auto* id : layerIDs) {
                // makeRoom counted the bytes left when an id was added; tags and values read after
                // that may have used some of them up.
                if (reader.atEnd()) {
                    throw DecodingError(Kind::missingInfo);
                }
                // A repeated id never comes from the encoder; the later info wins.
                glyph.layers.insert_or_assign(LayerID(*id), infoFromByte(reader.next()));
            }
            // If a glyph name occurs twice, the later record replaces the earlier one as a whole.
            changeset.glyphs.insert_or_assign(std::move(*name), std::move(glyph));
        }
    }
    // A glyph section is read to its end, so bytes are left only when an unknown tag or a section
    // out of order stands where one should begin.
    if (!reader.atEnd()) {
        throw DecodingError(Kind::contentPastEnd);
    }
    return changeset;
}

// Uses capacity, not size, because it measures the memory held. One glyph with a name capacity of
// 15 and two ids of capacity 36 costs 64 + 128 + 15 + 2 * (80 + 36) = 439.
std::int64_t FontChangeset::memoryCost() const noexcept {
    constexpr auto glyphOverhead = static_cast<std::int64_t>(glyphMemoryOverhead);
    constexpr auto layerOverhead = static_cast<std::int64_t>(layerMemoryOverhead);
    std::int64_t cost = 64;
    for (const auto& [name, glyph] : glyphs) {
        cost += glyphOverhead + static_cast<std::int64_t>(name.capacity());
        for (const auto& [id, info] : glyph.layers) {
            cost += layerOverhead + static_cast<std::int64_t>(id.rawValue().capacity());
        }
    }
    return cost;
}

FontChangeset::DecodingError::DecodingError(Kind kind, std::uint8_t byte, int offset, int limit)
    : kind_(kind), byte_(byte), offset_(offset), limit_(limit), message_(kindName(kind)) {
    // Only these kinds carry a detail, giving texts such as "illegalValueTag(120)" or
    // "textOffsetOutOfBounds(offset: 5, limit: 2)"; the others are the bare name.
    if (kind == Kind::outdatedVersion || kind == Kind::unsupportedVersion || kind == Kind::illegalValueTag) {
        message_ += "(" + std::to_string(byte) + ")";
    } else if (kind == Kind::textOffsetOutOfBounds || kind == Kind::patternsOffsetOutOfBounds) {
        message_ += "(offset: " + std::to_string(offset) + ", limit: " + std::to_string(limit) + ")";
    }
}

} // namespace quorvel

// Mixes the path into the commit's hash, so that neither the many files of one commit nor the many
// versions of one file share a single hash.
std::size_t std::hash<quorvel::FontChangeset::ID>::operator()(const quorvel::FontChangeset::ID& id) const noexcept {
    std::size_t seed = std::hash<quorvel::git::OID>{}(id.commitOID);
    quorvel::detail::hashCombine(seed, std::hash<quorvel::RelativeFilePath>{}(id.filePath));
    return seed;
}

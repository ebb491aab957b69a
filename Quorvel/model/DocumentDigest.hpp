#pragma once

// Per-glyph digests of a font document (one SHA-1 per layer and one for the rest of the glyph), the HEAD snapshot
// that pairs the font loaded from HEAD with its digests, and the states of that snapshot.

#include "Quorvel/model/LayerID.hpp"
#include "foundation/Immutable.hpp"
#include "git/OID.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

namespace quorvel {

namespace host {
class GSFont;
}

struct DocumentDigest {
    struct Version {
        std::uint8_t format = 0;
        /// The build number of the host that wrote the hashed file representations.
        std::int64_t writer = 0;
        friend bool operator==(const Version&, const Version&) = default;

        /// Format 0 and the host build number as last set (read at each call: the host may set it after
        /// the first digest was asked for).
        static Version current();
        /// The writer that current() answers from the next call on, from any thread; 0 until set. Only tests set
        /// it: the plug-in does not call it.
        static void setHostBuildNumber(std::int64_t buildNumber);
    };

    struct Layer {
        double lastUpdate = 0; // only tells whether a cached digest is still current
        std::vector<std::uint8_t> hash;
    };

    struct Glyph {
        double lastOperation = 0; // only tells whether a cached digest is still current
        std::unordered_map<LayerID, Layer> layers;
        std::vector<std::uint8_t> restHash;

        /// Same rest hash, same layer ids and the same hash per layer; the time stamps take no part.
        bool hasSameContent(const Glyph& other) const;
    };

    Version version;
    git::OID fileOID;
    /// By glyph name; hashed, so that badging every glyph of a font costs the same per glyph at any size.
    std::unordered_map<std::string, Glyph> glyphs;

    const git::OID& id() const { return fileOID; }
};

// Coded forms ("version", "fileOID", "glyphs"; a glyph's "layers" alternate layer id and layer hash; data as
// Base64 text). Reading sets every time stamp to 0 and throws DecodingError or LayerID::DecodingError.
nlohmann::json encode(const DocumentDigest& digest);
DocumentDigest decodeDocumentDigest(const nlohmann::json& json);

/// The running load of a HEAD snapshot, cancellable by the working diff.
class SnapshotLoadingTask {
public:
    virtual ~SnapshotLoadingTask() = default;
    virtual void cancel() = 0;
};

struct FontSnapshot {
    std::shared_ptr<const Immutable<host::GSFont>> font;
    DocumentDigest digest;
};

struct FontSnapshotState {
    struct Loading {
        git::OID documentFileOID;
        std::shared_ptr<SnapshotLoadingTask> task;
    };
    struct Available {
        std::shared_ptr<const FontSnapshot> snapshot;
    };
    struct Unavailable {};
    struct Zero {};

    std::variant<Loading, Available, Unavailable, Zero> value = Unavailable{};

    /// "loading(<id>)", "available", "unavailable" or "zero".
    std::string description() const;
};

} // namespace quorvel

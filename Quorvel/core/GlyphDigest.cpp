/*
 * Computes a glyph's digest in steps that can end early: an unsupported host or a missing font
 * gives nothing, and an unchanged stamp gives back the cached digest. Otherwise each layer is
 * either copied from the cached digest or written to a memory stream and hashed, and the glyph
 * without its layers is hashed anew. If no stream can be had for either kind of write, the digest
 * being built is dropped.
 */
#include "Quorvel/core/GlyphDigest.hpp"

#include <cerrno>
#include <cmath>
#include <string>

#include "Quorvel/core/BuildVersions.hpp"
#include "Quorvel/core/Logging.hpp"
#include "Quorvel/core/WithMemoryFile.hpp"
#include "Quorvel/model/QtText.hpp"
#include "Quorvel/model/SHA1Hash.hpp"
#include "host/GSFont.hpp"
#include "host/GSLayer.hpp"

namespace quorvel::core {

namespace {

std::vector<std::uint8_t> bytesOf(const SHA1Hash& hash) {
    return {hash.bytes.begin(), hash.bytes.end()};
}

// The hash of what `write` puts into a memory stream, inside: nothing when the write failed (unless
// `hashOnFailure`, which hashes whatever was written). Outside: nothing when no stream can be had, which makes
// the whole digest unknown rather than wrong.
using MaybeHash = std::optional<std::vector<std::uint8_t>>;
template <class Write> std::optional<MaybeHash> hashWritten(Write&& write, bool hashOnFailure) {
    auto hashed = withMemoryFile(std::forward<Write>(write), [&](bool written, std::string_view bytes) {
        return written || hashOnFailure ? MaybeHash(bytesOf(SHA1Hash::of(bytes))) : MaybeHash();
    });
    if (!hashed) {
        qCCritical(log::glyph) << "failed to open memory stream:" << errno;
        return std::nullopt;
    }
    return hashed;
}

} // namespace

GlyphDigestResult glyphDigest(const host::GSGlyph& glyph, std::string_view documentPath,
                              const DocumentDigest::Glyph* cached) {
    if (!BuildVersions::hostCanDigest()) {
        return {};
    }
    const auto font = glyph.font();
    if (!font) {
        qCCritical(log::glyph).noquote() << "glyph" << toQString(glyph.description())
                                         << "has no font: digest cannot be computed";
        return {};
    }
    const double lastOperation = glyph.lastOperation().value_or(0);
    // Compared exactly, because the cached stamp was itself copied from an earlier reading. A
    // glyph without a stamp counts as 0.
    if (cached && cached->lastOperation == lastOperation) {
        return {*cached, false};
    }

    const int formatVersion = font->formatVersion();
    const auto layers = glyph.layers();
    // Stays false when no layer stamp lies near the glyph's; the change is then not tied to a
    // layer edit, and every layer is written again. With a glyph stamp of 100, a layer stamp of
    // 99.996 permits reuse and 99.98 does not.
    bool reuseLayers = false;
    for (const auto& layer : layers) {
        if (std::abs(layer->lastUpdate() - lastOperation) <= layerEditTolerance) {
            reuseLayers = true;
            break;
        }
    }
    if (!font->tempDataForKey<std::string>(host::GSFont::GSFontFilePathKey)) {
        font->setTempData(host::GSFont::GSFontFilePathKey, std::string(documentPath));
    }

    DocumentDigest::Glyph digest;
    digest.lastOperation = lastOperation;
    digest.layers.reserve(layers.size());
    for (const auto& layer : layers) {
        const LayerID id(layer->layerId());
        if (reuseLayers && cached) {
            // No tolerance here: a layer whose stamp moved at all, or which the cached digest
            // lacks, is written again.
            if (auto found = cached->layers.find(id);
                found != cached->layers.end() && found->second.lastUpdate == layer->lastUpdate()) {
                digest.layers.insert_or_assign(id, found->second);
                continue;
            }
        }
        // Read before the write, so if the stamp moves while the layer is being written, the entry
        // keeps the older value and will not match next time.
        const double lastUpdate = layer->lastUpdate();
        std::string error;
        auto hash = hashWritten(
            [&](std::FILE* file) {
                const bool written = layer->saveToFile(file, formatVersion, 0, &error);
                if (!written) {
                    qCCritical(log::glyph).noquote()
                        << "error saving layer" << toQString(layer->layerId()) << ":" << toQString(error);
                }
                return written;
            },
            false);
        if (!hash) {
            return {};
        }
        // Empty after a failed write: the layer is left out, but the digest is still returned with
        // the others.
        if (*hash) {
            digest.layers.insert_or_assign(id, DocumentDigest::Layer{lastUpdate, std::move(**hash)});
        }
    }

    std::string error;
    // Hashing on failure means the inner optional is filled whenever a stream was available, which
    // the double dereference below relies on. The hash then covers whatever was written before the
    // failure.
    auto restHash = hashWritten(
        [&](std::FILE* file) {
            const bool written = glyph.saveToFile(file, formatVersion, host::GSGlyph::withoutLayers, &error);
            if (!written) {
                qCCritical(log::glyph).noquote() << "error saving glyph" << toQString(glyph.description())
                                                 << "excluding layers:" << toQString(error);
            }
            return written;
        },
        true);
    if (!restHash) {
        return {};
    }
    digest.restHash = std::move(**restHash);
    return {std::move(digest), true};
}

} // namespace quorvel::core

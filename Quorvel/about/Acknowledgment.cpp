/*
 * Assembles the list of acknowledged software, turning each entry's Markdown note into rich text
 * and loading its licence from the embedded resources. All of this happens on the first request
 * for the list; later requests return the same vector without reading anything again.
 */
#include "Quorvel/about/Acknowledgment.hpp"

#include <QFile>

#include "Quorvel/about/InlineMarkdown.hpp"

namespace quorvel::about {

namespace {

// The licence texts are resources of this library; a missing one is a build fault, shown as such instead of
// an empty block.
QString licenseText(const QString& name) {
    QFile file(QStringLiteral(":/quorvel/licenses/") + name);
    if (!file.open(QIODevice::ReadOnly)) {
        return QStringLiteral("The licence text “%1” is missing from this build.").arg(name);
    }
    // The bytes are decoded as UTF-8, so a licence file added in another encoding would show wrong
    // characters.
    return QString::fromUtf8(file.readAll());
}

// Turns one row of literals into an entry. The last argument is a file name within the licence
// resources, not the licence text itself, and has to match a file there. The description is always
// set for entries made this way, though the type allows none.
Acknowledgment entry(const char* id, const char* title, const char* markdown, const char* license) {
    return {QString::fromUtf8(id), QString::fromUtf8(title),
            Acknowledgment::makeDescription(QString::fromUtf8(markdown)), licenseText(QString::fromUtf8(license))};
}

} // namespace

// Passes the Markdown straight to the shared converter, so notes made elsewhere through this
// function get the same formatting as the built-in ones.
QString Acknowledgment::makeDescription(const QString& markdown) {
    return markdownParagraphsToHtml(markdown);
}

const std::vector<Acknowledgment>& Acknowledgment::all() {
    // The libraries the plug-in links, in the order of how much of it rests on them.
    static const std::vector<Acknowledgment> entries{
        entry("libgit2.org", "libgit2", "Many thanks to the libgit2 developers for providing <https://libgit2.org>.",
              "libgit2.txt"),
        entry("qt.io", "Qt 6", "Thanks to The Qt Company and the Qt Project for providing <https://www.qt.io>.",
              "qt.txt"),
        entry("github.com/qcoro/qcoro", "QCoro",
              "Thanks to Daniel Vrátil for providing <https://github.com/qcoro/qcoro>.", "qcoro.txt"),
        entry("icu.unicode.org", "ICU", "Thanks to the Unicode Consortium for providing <https://icu.unicode.org>.",
              "icu.txt"),
        entry("github.com/JuliaStrings/utf8proc", "utf8proc",
              "Thanks to the utf8proc contributors for providing <https://github.com/JuliaStrings/utf8proc>.",
              "utf8proc.txt"),
        entry("github.com/nlohmann/json", "JSON for Modern C++",
              "Thanks to Niels Lohmann for providing <https://github.com/nlohmann/json>.", "nlohmann-json.txt"),
        entry("openssl.org", "OpenSSL", "Thanks to the OpenSSL Project for providing <https://www.openssl.org>.",
              "openssl.txt"),
        entry("gitlab.gnome.org/GNOME/libxml2", "libxml2",
              "Thanks to Daniel Veillard and the libxml2 contributors for providing "
              "<https://gitlab.gnome.org/GNOME/libxml2>.",
              "libxml2.txt"),
        entry("zlib.net", "zlib", "Thanks to Jean-loup Gailly and Mark Adler for providing <https://zlib.net>.",
              "zlib.txt"),
    };
    // The reference stays valid because the vector is a function-local static. A licence that
    // could not be opened keeps its substitute message until the process ends, since nothing is
    // loaded twice.
    return entries;
}

} // namespace quorvel::about

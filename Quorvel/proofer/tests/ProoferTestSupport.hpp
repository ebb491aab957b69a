#pragma once

// Small fonts and a reader of written JSON for the Font Proofer export's tests.

#include <filesystem>
#include <memory>
#include <string>

#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include "host/GSFont.hpp"

namespace quorvel::proofer::testing {

/// A format-3 font "Sans" with one Weight axis, masters Light (id m01, 300) and Bold (m02, 700), and instances
/// Light (300, fpID "fp-light"), Regular (400, fpID "fp-regular", not exporting) and Bold (700, bold, fpID
/// "fp-bold"), and the glyphs a (U+0061), b (U+0062), zero (no code point) and Placeholder (U+0050).
inline std::string sansText(std::string_view extraInstances = "") {
    std::string text = R"({
.formatVersion = 3;
axes = ({name = Weight; tag = wght;});
familyName = Sans;
fontMaster = (
{axesValues = (300); id = m01; name = Light;},
{axesValues = (700); id = m02; name = Bold;}
);
glyphs = (
{glyphname = a; unicode = 97; layers = ({layerId = m01; width = 500;}, {layerId = m02; width = 520;});},
{glyphname = b; unicode = 98; layers = ({layerId = m01; width = 500;}, {layerId = m02; width = 520;});},
{glyphname = zero; layers = ({layerId = m01; width = 500;});},
{glyphname = Placeholder; unicode = 80; layers = ({layerId = m01; width = 500;});}
);
instances = (
{axesValues = (300); name = Light; userData = {fpID = "fp-light";};},
{axesValues = (400); exports = 0; name = Regular; userData = {fpID = "fp-regular";};},
{axesValues = (700); isBold = 1; name = Bold; userData = {fpID = "fp-bold";};})";
    text += extraInstances;
    text += R"(
);
unitsPerEm = 1000;
}
)";
    return text;
}

inline std::shared_ptr<host::GSFont> makeSans(std::string_view extraInstances = "") {
    return host::GSFont::fromFileText(sansText(extraInstances));
}

/// Reads the JSON file with Python's own json module and answers json.dumps of `expression` over the document
/// `d` (objects keep the order in which the file lists their members).
inline std::string pythonJSON(const std::filesystem::path& file, const std::string& expression) {
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QString::fromStdString("import json, sys, collections\n"
                                         "d = json.load(open(sys.argv[1], encoding='utf-8'), "
                                         "object_pairs_hook=collections.OrderedDict)\n"
                                         "print(json.dumps(" +
                                         expression + ", ensure_ascii=False))"),
                  QString::fromStdString(file.string())});
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        ADD_FAILURE() << "python3 could not read " << file << ": " << python.readAllStandardError().toStdString();
        return {};
    }
    return python.readAllStandardOutput().trimmed().toStdString();
}

} // namespace quorvel::proofer::testing

// The values our parser reads from every OpenStep property list among the font fixtures, checked against python's
// openstep_plist (Debian python3-openstep-plist) reading the same files: strings, data, arrays and dictionaries in
// their order, and which unquoted strings are numbers.
//
// Where the two read numbers differently, the file format decides, and our reading is kept on purpose:
// - an OpenStep property list has no number type, so the texts are compared as strings first; openstep_plist's
//   typed reading (use_numbers) is compared with numberValue() only;
// - a hyphen-minus followed by a full stop ("-.5") has the numeric shape of our format and reads as a double, where
//   openstep_plist keeps it a string;
// - an integer beyond 64 bits reads as the nearest double, where python answers an unbounded integer.

#include "plist/PropertyList.hpp"
#include "plist/PropertyListNumber.hpp"
#include "plist/tests/OpenStepFixtureFiles.hpp"
#include "testing/Fixtures.hpp"
#include "testing/ReferencePython.hpp"
#include "testing/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

using namespace quorvel;

namespace {

using Json = nlohmann::json;

std::string hexOfBytes(std::span<const std::uint8_t> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    for (const auto byte : bytes) {
        hex += digits[byte >> 4];
        hex += digits[byte & 0xF];
    }
    return hex;
}

/// Where the readings part, described for the failure message (at most `limit` of them).
class ReadingDifferences {
public:
    void add(const std::string& where, const std::string& what) {
        ++count;
        if (listed.size() < limit) {
            listed.push_back(where + ": " + what);
        }
    }
    std::size_t count = 0;
    std::vector<std::string> listed;
    static constexpr std::size_t limit = 20;
};

/// Whether our number and openstep_plist's agree for one unquoted string, allowing the documented differences.
bool numbersAgree(std::string_view text, const std::optional<PropertyList::Number>& ours, const Json& tagged) {
    const bool theyRead = tagged.size() == 4;
    if (!ours) {
        return !theyRead;
    }
    if (!theyRead) {
        return ours->isFloat() && text.starts_with("-.");
    }
    const auto type = tagged[2].get<std::string>();
    const auto theirs = tagged[3].get<std::string>();
    if (type == "float") {
        return ours->isFloat() && *ours->floatValue() == std::strtod(theirs.c_str(), nullptr);
    }
    if (ours->isInt()) {
        return std::to_string(*ours->intValue()) == theirs;
    }
    // Only beyond 64 bits.
    return !PropertyList::Number::fromText(theirs)->isInt() &&
           *ours->floatValue() == std::strtod(theirs.c_str(), nullptr);
}

void compareReadings(const PropertyList& ours, const Json& theirs, const std::string& where,
                     ReadingDifferences& differences) {
    const auto tag = theirs[0].get<std::string>();
    switch (ours.kind()) {
    case PropertyList::Kind::string: {
        const auto text = *ours.stringView();
        if (tag != "s") {
            return differences.add(where, "a string here, " + tag + " for openstep_plist");
        }
        if (theirs[1].get<std::string>() != text) {
            return differences.add(where, "\"" + std::string(text) + "\" here, \"" + theirs[1].get<std::string>() +
                                              "\" for openstep_plist");
        }
        if (!numbersAgree(text, ours.numberValue(), theirs)) {
            const auto number = ours.numberValue();
            return differences.add(where, "\"" + std::string(text) + "\" reads as " +
                                              (number ? number->description() : "no number") + " here, as " +
                                              (theirs.size() == 4 ? theirs[3].get<std::string>() : "a string") +
                                              " for openstep_plist");
        }
        return;
    }
    case PropertyList::Kind::data:
        if (tag != "d" || theirs[1].get<std::string>() != hexOfBytes(*ours.asData())) {
            differences.add(where, "data " + hexOfBytes(*ours.asData()) + " here, " + theirs.dump() + " there");
        }
        return;
    case PropertyList::Kind::array: {
        const auto elements = ours.elements();
        if (tag != "a" || theirs[1].size() != elements.size()) {
            return differences.add(where, std::to_string(elements.size()) + " elements here, " +
                                              theirs.dump().substr(0, 80) + "… there");
        }
        for (std::size_t index = 0; index < elements.size(); ++index) {
            compareReadings(elements[index], theirs[1][index], where + "[" + std::to_string(index) + "]", differences);
        }
        return;
    }
    case PropertyList::Kind::dictionary: {
        const auto entries = ours.entries();
        if (tag != "k" || theirs[1].size() != entries.size()) {
            return differences.add(where, std::to_string(entries.size()) + " entries here, " +
                                              theirs.dump().substr(0, 80) + "… there");
        }
        for (std::size_t index = 0; index < entries.size(); ++index) {
            const auto key = std::string(entries[index].key.text());
            if (theirs[1][index][0].get<std::string>() != key) {
                return differences.add(where, "key " + std::to_string(index) + " is \"" + key + "\" here, \"" +
                                                  theirs[1][index][0].get<std::string>() + "\" for openstep_plist");
            }
            compareReadings(entries[index].value, theirs[1][index][1], where + "." + key, differences);
        }
        return;
    }
    }
}

} // namespace

TEST(PropertyListReference, everyFixtureFileReadsAsOpenstepPlistReadsIt) {
    QUORVEL_REQUIRE_FONT_FIXTURES(fonts);
    QUORVEL_REQUIRE_PYTHON_MODULE("openstep_plist");
    const auto files = quorvel::testing::openStepFixtureFiles(fonts);
    ASSERT_GT(files.size(), 20u);
    std::vector<std::string> arguments;
    for (const auto& file : files) {
        arguments.push_back(file.string());
    }
    const auto run = quorvel::testing::runReferencePython(
        std::filesystem::path(QUORVEL_SOURCE_DIR) / "plist" / "tests" / "openstep_plist_values.py", arguments);
    ASSERT_EQ(run.status, 0) << "openstep_plist did not finish";

    std::istringstream lines(run.output);
    std::size_t compared = 0;
    for (std::string line; std::getline(lines, line);) {
        const auto reading = Json::parse(line);
        const auto file = reading["file"].get<std::string>();
        SCOPED_TRACE(file);
        ASSERT_FALSE(reading.contains("error")) << reading["error"];
        const auto ours = PropertyList::decode(quorvel::testing::readFile(file));
        ReadingDifferences differences;
        compareReadings(ours, reading["value"], "root", differences);
        std::string listed;
        for (const auto& difference : differences.listed) {
            listed += "\n  " + difference;
        }
        EXPECT_EQ(differences.count, 0u) << listed;
        ++compared;
    }
    EXPECT_EQ(compared, files.size());
}

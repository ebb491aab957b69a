#include "glyphs-format/NumberText.hpp"

#include <climits>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale>
#include <mutex>

#include <locale.h>

namespace quorvel::number_text {

namespace {

struct Conventions {
    char decimalPoint = '.';
    char thousandsSeparator = ',';
    std::string grouping; // as std::numpunct::grouping
};

Conventions conventionsOf(const char* localeName) {
    Conventions conventions;
    try {
        const std::locale locale(localeName);
        const auto& punct = std::use_facet<std::numpunct<char>>(locale);
        conventions.decimalPoint = punct.decimal_point();
        conventions.thousandsSeparator = punct.thousands_sep();
        conventions.grouping = punct.grouping();
    } catch (const std::runtime_error&) {
        // An unknown or uninstalled locale: the POSIX conventions.
    }
    return conventions;
}

// The user's conventions follow later changes of the environment's locale, but building a std::locale per number
// is costly: keep the last one by its name.
Conventions userConventions() {
    static std::mutex mutex;
    static std::string cachedName;
    static Conventions cached;
    static bool filled = false;
    const char* name = std::getenv("LC_ALL");
    if (!name || !*name) {
        name = std::getenv("LC_NUMERIC");
    }
    if (!name || !*name) {
        name = std::getenv("LANG");
    }
    const std::string current = name ? name : "";
    std::lock_guard lock(mutex);
    if (!filled || current != cachedName) {
        cached = conventionsOf("");
        cachedName = current;
        filled = true;
    }
    return cached;
}

std::string applyConventions(double number, const Conventions& conventions) {
    if (!std::isfinite(number)) {
        return std::isnan(number) ? "NaN" : (number < 0 ? "-∞" : "∞");
    }
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.2f", number); // rounds half to even on the binary value, as expected
    std::string fixed = buffer;
    // The POSIX "%f" of the C library uses the process's LC_NUMERIC, which the program never changes from "C".
    std::string integer = fixed;
    std::string fraction;
    if (auto point = fixed.find_first_of(".,"); point != std::string::npos) {
        integer = fixed.substr(0, point);
        fraction = fixed.substr(point + 1);
    }
    while (!fraction.empty() && fraction.back() == '0') {
        fraction.pop_back();
    }
    std::string sign;
    if (!integer.empty() && integer.front() == '-') {
        sign = "-";
        integer.erase(0, 1);
    }
    if (sign == "-" && fraction.empty() && integer == "0") {
        sign.clear();
    }
    std::string grouped;
    if (!conventions.grouping.empty() && conventions.grouping.front() > 0 && conventions.grouping.front() != CHAR_MAX) {
        // Walk from the right, taking group sizes from the grouping string; its last size repeats.
        std::size_t groupIndex = 0;
        int inGroup = 0;
        for (std::size_t i = integer.size(); i-- > 0;) {
            const int size = static_cast<unsigned char>(conventions.grouping[groupIndex]);
            if (inGroup == size && size > 0 && size != CHAR_MAX) {
                grouped.insert(grouped.begin(), conventions.thousandsSeparator);
                inGroup = 0;
                if (groupIndex + 1 < conventions.grouping.size()) {
                    ++groupIndex;
                }
            }
            grouped.insert(grouped.begin(), integer[i]);
            ++inGroup;
        }
    } else {
        grouped = integer;
    }
    std::string result = sign + grouped;
    if (!fraction.empty()) {
        result += conventions.decimalPoint;
        result += fraction;
    }
    return result;
}

} // namespace

std::string formatted(std::string_view text) {
    auto number = parseDouble(text);
    return number ? applyConventions(*number, userConventions()) : std::string(text);
}

std::string formatted(std::string_view text, const char* localeName) {
    auto number = parseDouble(text);
    return number ? applyConventions(*number, conventionsOf(localeName)) : std::string(text);
}

} // namespace quorvel::number_text

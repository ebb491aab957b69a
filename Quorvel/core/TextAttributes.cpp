/*
 * Turns Markdown with inline attributes into runs of text and attributes, and later gives those
 * runs fonts. fromMarkdown scans once from left to right and collects plain characters until
 * annotationAt recognises a closed annotation, whose list parseAttributes then reads. Runs enter a
 * text through append, which drops empty ones and joins equal neighbours; the resolving methods
 * rebuild a copy through it, so the copy keeps the same rule.
 */
#include "Quorvel/core/TextAttributes.hpp"

#include <QFontDatabase>

namespace quorvel::core {

namespace {

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\n");
    if (first == std::string_view::npos) {
        return {};
    }
    // The last position exists because a first one was found. For " 'high' " with a space at each
    // end, first is 1 and last is 6, which gives 6 characters.
    return text.substr(first, text.find_last_not_of(" \t\n") - first + 1);
}

std::string_view unquoted(std::string_view text) {
    text = trimmed(text);
    // A lone quote character is its own front and back, so a pair needs at least two characters.
    if (text.size() >= 2 && (text.front() == '\'' || text.front() == '"') && text.back() == text.front()) {
        return text.substr(1, text.size() - 2);
    }
    return text;
}

template <class Value, std::size_t N>
Value parsedValue(std::string_view attribute, std::string_view raw, const Value (&values)[N]) {
    // The comparison is exact, so "High" does not match "high" and ends in the error below.
    for (const auto value : values) {
        if (QuorvelAttributes::rawValue(value) == raw) {
            return value;
        }
    }
    throw AttributedText::MarkdownError("the attribute " + std::string(attribute) + " has no value \"" +
                                        std::string(raw) + "\"");
}

// "legibility: 'high', voice: 'code'": commas and colons inside quotes belong to the value.
QuorvelAttributes parseAttributes(std::string_view list) {
    QuorvelAttributes attributes;
    std::vector<std::string_view> entries;
    char quote = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= list.size(); ++i) {
        // One step past the end acts as a closing comma, which pushes the last entry. annotationAt
        // ends a list only outside quotes, so no quote is still open here to swallow that comma.
        const char c = i < list.size() ? list[i] : ',';
        if (quote) {
            quote = c == quote ? 0 : quote;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == ',') {
            entries.push_back(list.substr(start, i - start));
            start = i + 1;
        }
    }
    for (const auto entry : entries) {
        // The first colon splits name from value; later ones stay in the value. An empty list
        // yields one empty entry, which has no colon and is skipped.
        const auto colon = entry.find(':');
        if (colon == std::string_view::npos) {
            continue;
        }
        const auto name = unquoted(entry.substr(0, colon));
        const auto value = unquoted(entry.substr(colon + 1));
        using A = QuorvelAttributes;
        // A name given twice keeps its last value. The value of an unknown name is not checked.
        if (name == "legibility") {
            attributes.legibility = parsedValue(name, value, {A::Legibility::normal, A::Legibility::high});
        } else if (name == "voice") {
            attributes.voice = parsedValue(name, value, {A::Voice::normal, A::Voice::code});
        } else if (name == "style") {
            attributes.style = parsedValue(name, value, {A::Style::primary, A::Style::secondary});
        }
    }
    return attributes;
}

// The end of "^[text](attributes)" starting at `start` (the caret), with its unescaped text and its attribute list;
// nothing when it is not closed.
struct Annotation {
    std::size_t end;
    std::string text;
    std::string_view attributes;
};

std::optional<Annotation> annotationAt(std::string_view markdown, std::size_t start) {
    Annotation annotation;
    // Skips the caret and the opening bracket; the caller has checked that both are there.
    std::size_t i = start + 2;
    int depth = 0;
    for (; i < markdown.size(); ++i) {
        const char c = markdown[i];
        // An escaped bracket becomes text here without touching the depth, so it neither opens nor
        // closes anything.
        if (c == '\\' && i + 1 < markdown.size()) {
            annotation.text += markdown[++i];
        } else if (c == '[') {
            ++depth;
            // Inner brackets belong to the text: in "^[a[b]c](...)" the depth goes to 1 and back
            // to 0, and the text is "a[b]c".
            annotation.text += c;
        } else if (c == ']' && depth > 0) {
            --depth;
            annotation.text += c;
        } else if (c == ']') {
            break;
        } else {
            annotation.text += c;
        }
    }
    // Covers a missing closing bracket, where i equals the size, as well as one that ends the text
    // or has no parenthesis right after it.
    if (i + 1 >= markdown.size() || markdown[i + 1] != '(') {
        return std::nullopt;
    }
    char quote = 0;
    for (std::size_t j = i + 2; j < markdown.size(); ++j) {
        const char c = markdown[j];
        if (quote) {
            quote = c == quote ? 0 : quote;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == ')') {
            // The list is a view into the caller's Markdown and must not outlive it. In
            // "^[a.sc](legibility: 'high')" i is 6 and j is 26, so the list is the 18 characters
            // from 8 and the end is 27.
            annotation.attributes = markdown.substr(i + 2, j - i - 2);
            annotation.end = j + 1;
            return annotation;
        }
    }
    return std::nullopt;
}

QFont systemFont(QFontDatabase::SystemFont kind, double pointSize) {
    QFont font = QFontDatabase::systemFont(kind);
    if (pointSize > 0) {
        font.setPointSizeF(pointSize);
    }
    return font;
}

} // namespace

std::string_view QuorvelAttributes::rawValue(Legibility value) {
    return value == Legibility::high ? "high" : "normal";
}

std::string_view QuorvelAttributes::rawValue(Voice value) {
    return value == Voice::code ? "code" : "normal";
}

std::string_view QuorvelAttributes::rawValue(Style value) {
    return value == Style::secondary ? "secondary" : "primary";
}

AttributedText::AttributedText(std::string text) {
    append({std::move(text), {}, std::nullopt});
}

AttributedText AttributedText::fromMarkdown(std::string_view markdown) {
    AttributedText result;
    std::string plain;
    for (std::size_t i = 0; i < markdown.size();) {
        const char c = markdown[i];
        // Tested before the caret, so that an escaped caret starts no annotation. A backslash at
        // the very end has nothing to escape and is kept as text.
        if (c == '\\' && i + 1 < markdown.size()) {
            plain += markdown[i + 1];
            i += 2;
            continue;
        }
        if (c == '^' && i + 1 < markdown.size() && markdown[i + 1] == '[') {
            // Without a closed annotation the caret is added as plain text and the scan goes on
            // with the next character, so an annotation further inside can still be found.
            if (auto annotation = annotationAt(markdown, i)) {
                // The plain text gathered so far goes in first to keep the order; the exchange
                // leaves it empty for what follows.
                result.append({std::exchange(plain, {}), {}, std::nullopt});
                result.append({std::move(annotation->text), parseAttributes(annotation->attributes), std::nullopt});
                i = annotation->end;
                continue;
            }
        }
        plain += c;
        ++i;
    }
    result.append({std::move(plain), {}, std::nullopt});
    return result;
}

std::string AttributedText::markdownEscaped(std::string_view text) {
    std::string escaped;
    for (const char c : text) {
        // Covers the characters that fromMarkdown and annotationAt act on outside an attribute
        // list; both drop the backslash again.
        if (std::string_view("\\[]()^").find(c) != std::string_view::npos) {
            escaped += '\\';
        }
        escaped += c;
    }
    return escaped;
}

void AttributedText::append(Run run) {
    if (run.text.empty()) {
        return;
    }
    if (!runs_.empty() && runs_.back().attributes == run.attributes && runs_.back().font == run.font) {
        runs_.back().text += run.text;
        return;
    }
    runs_.push_back(std::move(run));
}

std::string AttributedText::string() const {
    std::string text;
    for (const auto& run : runs_) {
        text += run.text;
    }
    return text;
}

AttributedText AttributedText::resolvingLegibility(double pointSize, QFont::Weight weight) const {
    QFont base = systemFont(QFontDatabase::GeneralFont, pointSize);
    base.setWeight(weight);
    const FeaturedFont baseFont(base);
    // Derived after the size and weight are set, so the legible form starts from the same font as
    // the other runs.
    const FeaturedFont legible = baseFont.highLegibility();
    AttributedText copy;
    for (auto run : runs_) {
        run.font = run.attributes.legibility == QuorvelAttributes::Legibility::high ? legible : baseFont;
        copy.append(std::move(run));
    }
    return copy;
}

AttributedText AttributedText::resolvingVoice(double pointSize) const {
    QFont base = systemFont(QFontDatabase::GeneralFont, pointSize);
    base.setWeight(QFont::Normal);
    // Takes the size the base font ended up with: for a point size of 0 the code runs then follow
    // the general font's default, not the fixed font's own.
    QFont code = systemFont(QFontDatabase::FixedFont, base.pointSizeF());
    code.setWeight(QFont::Normal);
    AttributedText copy;
    for (auto run : runs_) {
        run.font = FeaturedFont(run.attributes.voice == QuorvelAttributes::Voice::code ? code : base);
        copy.append(std::move(run));
    }
    return copy;
}

} // namespace quorvel::core

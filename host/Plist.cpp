#include "host/Plist.hpp"

#include "foundation/NumberText.hpp"

#include <charconv>
#include <cmath>

namespace quorvel::host::plist {

std::optional<Value> valueForKey(const Value& dictionary, std::string_view key) {
    if (const Value* value = dictionary.find(key)) {
        return *value;
    }
    return std::nullopt;
}

void setValueForKey(Value& dictionary, std::string_view key, std::optional<Value> value) {
    if (value) {
        // A value set to what it holds keeps how the file wrote it (quotes, escapes), so that a save changes no
        // bytes of it: a restored layer taking its master's id back keeps that id's quotes.
        if (const Value* existing = dictionary.find(key); existing && existing->valueEquals(*value)) {
            return;
        }
        dictionary.set(Value::Key(key, Value::StringOptions::unquoted), std::move(*value));
    } else {
        dictionary.remove(key);
    }
}

std::optional<std::string> text(const Value& value) {
    if (auto view = value.stringView()) {
        return std::string(*view);
    }
    return std::nullopt;
}

std::optional<std::string> textForKey(const Value& dictionary, std::string_view key) {
    if (auto view = dictionary.stringAt(key)) {
        return std::string(*view);
    }
    return std::nullopt;
}

std::optional<double> number(const Value& value) {
    auto view = value.stringView();
    return view ? number_text::parseFiniteDouble(*view) : std::nullopt;
}

std::optional<double> numberForKey(const Value& dictionary, std::string_view key) {
    const Value* value = dictionary.find(key);
    return value ? number(*value) : std::nullopt;
}

std::vector<Value> elementsForKey(const Value& dictionary, std::string_view key) {
    const Value* value = dictionary.find(key);
    if (!value) {
        return {};
    }
    auto elements = value->elements();
    return {elements.begin(), elements.end()};
}

std::span<const Value> elementsAt(const Value& dictionary, std::string_view key) {
    const Value* value = dictionary.find(key);
    return value ? value->elements() : std::span<const Value>{};
}

Value makeString(std::string_view text) {
    // Glyphs writes a string holding "-" or ":" (a layer id, "a-cy") in quotes: a new value does too, so that the
    // editor's next save of the file changes none of its bytes. Numbers ("-5") stand bare.
    const bool quoted =
        text.find_first_of("-:") != std::string_view::npos && !number_text::parseFiniteDouble(text).has_value();
    return quoted ? Value(text) : Value(text, Value::StringOptions::unquoted);
}

std::string numberText(double number) {
    // From 2^53 on every double is whole: rounding there would only change the value, or overflow.
    double rounded = std::fabs(number) < 9e15 ? std::round(number * 100000.0) / 100000.0 : number;
    if (rounded == 0) {
        rounded = 0; // no "-0"
    }
    if (std::fabs(rounded) < 9e15 && rounded == std::trunc(rounded)) {
        return std::to_string(static_cast<long long>(rounded));
    }
    // Room for the largest double in fixed notation (309 digits), which a shorter buffer turned into "0".
    char buffer[330];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, rounded, std::chars_format::fixed);
    return error == std::errc() ? std::string(buffer, end) : std::string("0");
}

Value makeNumber(double number) {
    return makeString(numberText(number));
}

Value makeInlineArray(std::vector<Value> elements) {
    return Value::array(elements);
}

Value makeList(const std::vector<Value>& elements, const Value* like) {
    auto options = like && like->isArray() ? like->arrayOptions() : Value::ArrayOptions::breakElementsOntoLines;
    return Value::array(elements, options);
}

Value makeDictionary() {
    return Value::dictionary(std::span<const Value::Entry>{}, std::nullopt,
                             Value::DictionaryOptions::breakElementsOntoLines);
}

std::string dictionaryBody(const Value& dictionary) {
    std::string text = dictionary.encoded();
    if (!dictionary.isDictionary() || text.size() < 2) {
        return text;
    }
    const std::size_t from = text[1] == '\n' ? 2 : 1;
    return text.substr(from, text.size() - 1 - from);
}

Value makePoint(double x, double y, int formatVersion) {
    if (formatVersion >= 3) {
        return makeInlineArray({makeNumber(x), makeNumber(y)});
    }
    const std::string text = "{" + numberText(x) + ", " + numberText(y) + "}";
    return Value(std::string_view(text));
}

std::vector<double> numbers(const Value& value) {
    std::vector<double> result;
    if (value.isArray()) {
        for (const auto& element : value.elements()) {
            result.push_back(number(element).value_or(0));
        }
        return result;
    }
    auto view = value.stringView();
    if (!view) {
        return result;
    }
    std::string_view rest = *view;
    while (!rest.empty()) {
        auto start = rest.find_first_of("-+0123456789.");
        if (start == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(start);
        auto end = rest.find_first_not_of("-+0123456789.eE");
        auto token = rest.substr(0, end);
        result.push_back(number_text::parseFiniteDouble(token).value_or(0));
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
    }
    return result;
}

std::optional<std::pair<double, double>> point(const Value& value) {
    auto values = numbers(value);
    if (values.size() < 2) {
        return std::nullopt;
    }
    return std::pair{values[0], values[1]};
}

} // namespace quorvel::host::plist

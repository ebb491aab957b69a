#pragma once

// Small reading and writing helpers over plist/'s PropertyList in the forms that font files use: numbers as bare
// decimal strings, points as "(x,y)" arrays, lists of objects one per line.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "plist/PropertyList.hpp"

namespace quorvel::host::plist {

using Value = quorvel::PropertyList;

std::optional<Value> valueForKey(const Value& dictionary, std::string_view key);
/// Sets `key` to `value`, or removes it when `value` is empty; a replaced value keeps its key's place.
void setValueForKey(Value& dictionary, std::string_view key, std::optional<Value> value);

std::optional<std::string> text(const Value& value);
std::optional<std::string> textForKey(const Value& dictionary, std::string_view key);
/// The number a string stands for (number_text::parseFiniteDouble: "12", "-0.5", "1e3"; no infinity).
std::optional<double> number(const Value& value);
std::optional<double> numberForKey(const Value& dictionary, std::string_view key);
std::vector<Value> elementsForKey(const Value& dictionary, std::string_view key);
/// As elementsForKey, without a copy: valid while the dictionary is unchanged.
std::span<const Value> elementsAt(const Value& dictionary, std::string_view key);

/// A string written bare where the text allows it, as the files write names.
Value makeString(std::string_view text);
/// A number as the files write it: integral values without a fraction, others rounded to five decimals.
Value makeNumber(double number);
std::string numberText(double number);
/// "(a,b)": points, node values and colours.
Value makeInlineArray(std::vector<Value> elements);
/// A list of objects, one per line; takes the layout of `like` when there is one.
Value makeList(const std::vector<Value>& elements, const Value* like = nullptr);
/// An empty dictionary that breaks its entries onto lines.
Value makeDictionary();
/// The entries of a dictionary as written inside its braces: "{\n" + body + "}\n" is the dictionary's text.
std::string dictionaryBody(const Value& dictionary);

/// A point written "(x,y)" (format 3) or "{x, y}" (format 2); read back by point().
Value makePoint(double x, double y, int formatVersion);
std::optional<std::pair<double, double>> point(const Value& value);
/// The numbers of "{a, b, c}" texts (format 2 points and transforms) or of an array of numbers.
std::vector<double> numbers(const Value& value);

} // namespace quorvel::host::plist

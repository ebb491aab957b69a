#pragma once

// What the value column of the structural diff shows for one side of one diff item: a plain value that keeps the
// text exactly as the property list holds it; ValueText turns it into display text when a cell draws it.
//
//     DiffOutlineValue::number("-12", DiffOutlineValue::NumberType::unit)   // shown as "−12"
//     value.reuseKind()                                                      // groups cells of the same look

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "plist/PropertyList.hpp"

namespace quorvel {

/// The text of a property-list string with the options it was written with, so it can be shown as written.
struct PropertyListString {
    std::string value;
    PropertyList::StringOptions options;

    friend bool operator==(const PropertyListString& a, const PropertyListString& b) {
        return a.value == b.value && a.options.rawValue() == b.options.rawValue();
    }
};

struct DiffOutlineValue {
    enum class NumberType : std::uint8_t { unit, angle };
    enum class FontStyle : std::uint8_t { standard, highLegibility, monospaced, monospacedDigit, identifier };
    enum class Geometry : std::uint8_t { point, slant, scale, size };

    /// One part of a compound value with the flag that marks it as changed.
    template <class T> struct DiffValue {
        T value;
        bool isHighlighted = false;
        friend bool operator==(const DiffValue&, const DiffValue&) = default;
    };

    struct Bool {
        std::string text;
        friend bool operator==(const Bool&, const Bool&) = default;
    };
    struct Number {
        std::string text;
        NumberType type = NumberType::unit;
        friend bool operator==(const Number&, const Number&) = default;
    };
    struct String {
        PropertyListString string;
        FontStyle fontStyle = FontStyle::standard;
        friend bool operator==(const String&, const String&) = default;
    };
    struct Name {
        std::string text;
        FontStyle fontStyle = FontStyle::standard;
        friend bool operator==(const Name&, const Name&) = default;
    };
    struct Data {
        std::vector<std::uint8_t> bytes;
        friend bool operator==(const Data&, const Data&) = default;
    };
    struct ListCount {
        std::int64_t count = 0;
        friend bool operator==(const ListCount&, const ListCount&) = default;
    };
    struct KeyValueCount {
        std::int64_t count = 0;
        friend bool operator==(const KeyValueCount&, const KeyValueCount&) = default;
    };
    struct UnchangedRange {
        std::int64_t count = 0;
        friend bool operator==(const UnchangedRange&, const UnchangedRange&) = default;
    };
    struct ColorLabel {
        std::string text;
        friend bool operator==(const ColorLabel&, const ColorLabel&) = default;
    };
    struct CustomColorLabel {
        std::uint8_t red = 0, green = 0, blue = 0, alpha = 0;
        friend bool operator==(const CustomColorLabel&, const CustomColorLabel&) = default;
    };
    struct GeometryValue {
        Geometry type = Geometry::point;
        DiffValue<std::string> x;
        DiffValue<std::string> y;
        friend bool operator==(const GeometryValue&, const GeometryValue&) = default;
    };
    struct Node {
        DiffValue<std::string> x;
        DiffValue<std::string> y;
        DiffValue<std::string> type;
        friend bool operator==(const Node&, const Node&) = default;
    };
    struct Unicode {
        std::string text;
        friend bool operator==(const Unicode&, const Unicode&) = default;
    };
    struct Empty {
        friend bool operator==(const Empty&, const Empty&) = default;
    };

    // The order of the alternatives is the order of the cases.
    std::variant<Bool, Number, String, Name, Data, ListCount, KeyValueCount, UnchangedRange, ColorLabel,
                 CustomColorLabel, GeometryValue, Node, Unicode, Empty>
        value = Empty{};

    static DiffOutlineValue empty() { return {}; }
    static DiffOutlineValue boolean(std::string text) { return {Bool{std::move(text)}}; }
    static DiffOutlineValue number(std::string text, NumberType type) { return {Number{std::move(text), type}}; }
    static DiffOutlineValue string(PropertyListString string, FontStyle fontStyle) {
        return {String{std::move(string), fontStyle}};
    }
    static DiffOutlineValue name(std::string text, FontStyle fontStyle) { return {Name{std::move(text), fontStyle}}; }
    static DiffOutlineValue data(std::vector<std::uint8_t> bytes) { return {Data{std::move(bytes)}}; }
    static DiffOutlineValue listCount(std::int64_t count) { return {ListCount{count}}; }
    static DiffOutlineValue keyValueCount(std::int64_t count) { return {KeyValueCount{count}}; }
    static DiffOutlineValue unchangedRange(std::int64_t count) { return {UnchangedRange{count}}; }
    static DiffOutlineValue colorLabel(std::string text) { return {ColorLabel{std::move(text)}}; }
    static DiffOutlineValue customColorLabel(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                                             std::uint8_t alpha) {
        return {CustomColorLabel{red, green, blue, alpha}};
    }
    static DiffOutlineValue geometry(Geometry type, DiffValue<std::string> x, DiffValue<std::string> y) {
        return {GeometryValue{type, std::move(x), std::move(y)}};
    }
    static DiffOutlineValue node(DiffValue<std::string> x, DiffValue<std::string> y, DiffValue<std::string> type) {
        return {Node{std::move(x), std::move(y), std::move(type)}};
    }
    static DiffOutlineValue unicode(std::string text) { return {Unicode{std::move(text)}}; }

    template <class T> const T* as() const noexcept { return std::get_if<T>(&value); }
    bool isEmpty() const noexcept { return std::holds_alternative<Empty>(value); }

    /// Which cells can show the value: 0 empty; 1 bool, number, data; 2 string; 3 name and counts; 4 colour
    /// labels; 5 geometry; 6 node; 7 unicode.
    int reuseKind() const noexcept;

    friend bool operator==(const DiffOutlineValue&, const DiffOutlineValue&) = default;
};

} // namespace quorvel

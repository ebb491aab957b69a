#include "host/GSNode.hpp"

#include <algorithm>
#include <cstdint>

#include "foundation/NumberText.hpp"
#include "host/GSPath.hpp"
#include "host/NodeMemory.hpp"
#include "host/UndoManager.hpp"

namespace quorvel::host {

namespace {

// Views, not C strings: reading compares a word with each name for every node, and a view knows its length.
struct TypeName {
    int type;
    std::string_view v3;
    std::string_view v2;
};
constexpr TypeName typeNames[] = {
    {GSNode::line, "l", "LINE"},
    {GSNode::curve, "c", "CURVE"},
    {GSNode::qcurve, "q", "QCURVE"},
    {GSNode::offcurve, "o", "OFFCURVE"},
};

std::optional<int> typeForV3(char letter) {
    switch (letter) {
    case 'l':
        return GSNode::line;
    case 'c':
        return GSNode::curve;
    case 'q':
        return GSNode::qcurve;
    case 'o':
        return GSNode::offcurve;
    default:
        return std::nullopt;
    }
}

std::optional<int> typeForV2(std::string_view word) {
    // By length first: each name has its own, and a comparison of a known length needs no call.
    switch (word.size()) {
    case 4:
        return word == "LINE" ? std::optional(GSNode::line) : std::nullopt;
    case 5:
        return word == "CURVE" ? std::optional(GSNode::curve) : std::nullopt;
    case 6:
        return word == "QCURVE" ? std::optional(GSNode::qcurve) : std::nullopt;
    case 8:
        return word == "OFFCURVE" ? std::optional(GSNode::offcurve) : std::nullopt;
    default:
        return std::nullopt;
    }
}

const TypeName& nameFor(int type) {
    for (const auto& name : typeNames) {
        if (name.type == type) {
            return name;
        }
    }
    return typeNames[0];
}

/// The end of the integer of one to nine digits, negative or not, that starts at `at`, its value in `number`;
/// nullptr for anything else. Inlined: it reads most of a node's bytes.
[[gnu::always_inline]] inline const char* readShortInteger(const char* at, const char* end, double& number) {
    const bool negative = at != end && *at == '-';
    const char* const first = at + (negative ? 1 : 0);
    // Ten digits at most, so that one too many is seen without overflow.
    const char* const last = end - first > 10 ? first + 10 : end;
    const char* digit = first;
    std::uint64_t value = 0;
    for (; digit != last; ++digit) {
        const unsigned decimal = static_cast<unsigned char>(*digit) - unsigned('0');
        if (decimal > 9) {
            break;
        }
        value = value * 10 + decimal;
    }
    if (digit == first || digit - first > 9) {
        return nullptr;
    }
    number = negative ? -static_cast<double>(value) : static_cast<double>(value);
    return digit;
}

/// A node's coordinate. Most are short integers, read here without the general number reader, which took a third of
/// reading a node; anything else goes to it.
std::optional<double> nodeCoordinate(std::string_view text) {
    const char* const end = text.data() + text.size();
    if (double number = 0; readShortInteger(text.data(), end, number) == end) {
        return number;
    }
    return number_text::parseFiniteDouble(text);
}

struct ReadNode {
    QPointF position;
    int type;
    bool smooth;
};

/// The usual format 2 node, "x y TYPE" or "x y TYPE SMOOTH" with short integers single-spaced, in one pass:
/// splitting it into words first took most of reading a node. Nothing for any other text, which the general
/// reading takes, so both agree on the usual node.
std::optional<ReadNode> readUsualV2(std::string_view text) {
    const char* at = text.data();
    const char* const end = at + text.size();
    double x = 0;
    double y = 0;
    at = readShortInteger(at, end, x);
    if (!at || at == end || *at++ != ' ') {
        return std::nullopt;
    }
    at = readShortInteger(at, end, y);
    if (!at || at == end || *at++ != ' ') {
        return std::nullopt;
    }
    const char* const word = at;
    while (at != end && *at != ' ') {
        ++at;
    }
    const auto type = typeForV2(std::string_view(word, static_cast<std::size_t>(at - word)));
    if (!type) {
        return std::nullopt;
    }
    const std::string_view rest(at, static_cast<std::size_t>(end - at));
    if (!rest.empty() && rest != " SMOOTH") {
        return std::nullopt;
    }
    return ReadNode{QPointF(x, y), *type, !rest.empty()};
}

} // namespace

// Nodes read from a file fill their chunk side by side: a byte more each is some 100 KB more to clear on a first open.
static_assert(sizeof(void*) != 8 || sizeof(GSNode) <= 64, "a node fits a cache line");

GSNode::GSNode(QPointF position, int type, int connection, int formatVersion)
    : position_(position), type_(type), connection_(connection), formatVersion_(formatVersion) {
    render();
}

std::shared_ptr<GSNode> GSNode::fromPropertyList(const plist::Value& value, int formatVersion) {
    auto node = std::make_shared<GSNode>(Unrendered{}, formatVersion);
    return read(*node, value) ? node : nullptr;
}

std::shared_ptr<GSNode> GSNode::fromPropertyListKeeping(const plist::Value& value, int formatVersion) {
    return std::make_shared<GSNode>(value, formatVersion, Keeping{});
}

void GSNode::readAllKeeping(std::span<const plist::Value> values, int formatVersion,
                            std::span<std::shared_ptr<GSNode>> into) {
    if (values.empty()) {
        return;
    }
    const auto block = NodeMemory::read(values, formatVersion);
    for (std::size_t i = 0; i < values.size(); ++i) {
        into[i] = std::shared_ptr<GSNode>(block.owner, &block.nodes[i]);
    }
}

std::vector<std::shared_ptr<GSNode>> GSNode::copyAll(std::span<const std::shared_ptr<GSNode>> nodes) {
    std::vector<std::shared_ptr<GSNode>> copies;
    if (nodes.empty()) {
        return copies;
    }
    auto block = std::make_shared<std::vector<GSNode>>();
    block->reserve(nodes.size());
    copies.reserve(nodes.size());
    for (const auto& node : nodes) {
        block->push_back(*node);
        block->back().parent_.reset();
        copies.emplace_back(block, &block->back());
    }
    return copies;
}

std::optional<GSNode::State> GSNode::parse(const plist::Value& value) {
    State state{{}, line, sharp, std::nullopt};
    auto& [position, type, connection, userData] = state;
    std::optional<ReadNode> usual;
    if (value.isArray()) {
        auto elements = value.elements();
        if (elements.size() < 3) {
            return std::nullopt;
        }
        auto xText = elements[0].stringView();
        auto yText = elements[1].stringView();
        auto x = xText ? nodeCoordinate(*xText) : std::nullopt;
        auto y = yText ? nodeCoordinate(*yText) : std::nullopt;
        auto letters = elements[2].stringView();
        if (!x || !y || !letters || letters->empty()) {
            return std::nullopt;
        }
        std::string_view code = *letters;
        bool isSmooth = code.size() == 2 && code[1] == 's';
        auto letterType = typeForV3(code[0]);
        if (!letterType || (code.size() == 2 && !isSmooth) || code.size() > 2) {
            return std::nullopt;
        }
        position = QPointF(*x, *y);
        type = *letterType;
        connection = isSmooth ? smooth : sharp;
        if (elements.size() > 3 && elements[3].isDictionary()) {
            userData = elements[3];
        }
    } else if (auto text = value.stringView(); text && (usual = readUsualV2(*text))) {
        position = usual->position;
        type = usual->type;
        connection = usual->smooth ? smooth : sharp;
    } else if (text) {
        // "x y TYPE [SMOOTH] [{user data}]"
        const char* at = text->data();
        const char* const end = at + text->size();
        const auto nextWord = [&at, end]() {
            while (at != end && *at == ' ') {
                ++at;
            }
            const char* const start = at;
            if (at != end && *at == '{') {
                return std::string_view{};
            }
            while (at != end && *at != ' ') {
                ++at;
            }
            return std::string_view(start, static_cast<std::size_t>(at - start));
        };
        auto xWord = nextWord();
        auto yWord = nextWord();
        auto x = nodeCoordinate(xWord);
        auto y = nodeCoordinate(yWord);
        auto wordType = typeForV2(nextWord());
        if (!x || !y || !wordType) {
            return std::nullopt;
        }
        position = QPointF(*x, *y);
        type = *wordType;
        // The usual node ends with its type.
        if (at != end) {
            connection = nextWord() == "SMOOTH" ? smooth : sharp;
            if (auto brace = text->find('{'); brace != std::string_view::npos) {
                try {
                    userData = plist::Value::decode(text->substr(brace));
                } catch (const plist::Value::DecodingError&) {
                    return std::nullopt;
                }
            }
        }
    } else {
        return std::nullopt;
    }
    return state;
}

bool GSNode::read(GSNode& node, const plist::Value& value) {
    // The file's value is kept as it is: rendering one only to replace it cost several allocations per node.
    // Nothing is set on the node until the whole value has been read.
    auto state = parse(value);
    if (!state) {
        return false;
    }
    node.take(std::move(*state));
    node.value_ = value;
    return true;
}

GSNode::GSNode(const plist::Value& value, int formatVersion, Keeping) : value_(value), formatVersion_(formatVersion) {
    if (auto state = parse(value)) {
        take(std::move(*state));
    } else {
        // Kept as written, drawn nowhere, until it is edited.
        type_ = unknown;
    }
}

void GSNode::take(State state) {
    position_ = state.position;
    type_ = state.type;
    connection_ = state.connection;
    // Most nodes have no user data: no rare part is made for them.
    if (state.userData || rare_) {
        rare_.made().userData = std::move(state.userData);
    }
}

void GSNode::setOrientation(int orientation) {
    if (orientation != this->orientation()) {
        rare_.made().orientation = orientation;
    }
}

void GSNode::setLocked(bool locked) {
    if (locked != isLocked()) {
        rare_.made().locked = locked;
    }
}

void GSNode::setAttributes(std::optional<plist::Value> attributes) {
    if (attributes || rare_) {
        rare_.made().attributes = std::move(attributes);
    }
}

void GSNode::render() {
    const auto& name = nameFor(type_);
    if (formatVersion_ >= 3) {
        std::string code(name.v3);
        if (connection_ == smooth) {
            code += 's';
        }
        std::vector<plist::Value> elements{plist::makeNumber(position_.x()), plist::makeNumber(position_.y()),
                                           plist::makeString(code)};
        if (rare_ && rare_->userData) {
            elements.push_back(*rare_->userData);
        }
        value_ = plist::makeInlineArray(std::move(elements));
        return;
    }
    std::string text =
        plist::numberText(position_.x()) + " " + plist::numberText(position_.y()) + " " + std::string(name.v2);
    if (connection_ == smooth) {
        text += " SMOOTH";
    }
    if (rare_ && rare_->userData) {
        text += " " + rare_->userData->encoded();
    }
    value_ = plist::Value(std::string_view(text));
}

void GSNode::apply(State state) {
    const State old = this->state();
    take(std::move(state));
    render();
    auto path = parent_.lock();
    if (!path) {
        return;
    }
    // The path's pointer is the node's own, which may share one allocation with its siblings.
    if (auto* undo = path->undoManagerForEdits(); path->holds(*this) && undo && undo->isUndoRegistrationEnabled()) {
        std::weak_ptr<GSNode> weak = path->nodes_[place_];
        undo->registerUndo([weak, old] {
            if (auto self = weak.lock()) {
                self->apply(old);
            }
        });
    }
    path->nodeDidChange(*this);
}

void GSNode::setPosition(QPointF position) {
    if (position == position_) {
        return;
    }
    auto next = state();
    next.position = position;
    apply(std::move(next));
}

void GSNode::setType(int type) {
    if (type == type_) {
        return;
    }
    auto next = state();
    next.type = type;
    apply(std::move(next));
}

void GSNode::setConnection(int connection) {
    if (connection == connection_) {
        return;
    }
    auto next = state();
    next.connection = connection;
    apply(std::move(next));
}

void GSNode::setUserData(std::optional<plist::Value> userData) {
    if (userData == this->userData()) {
        return;
    }
    auto next = state();
    next.userData = std::move(userData);
    apply(std::move(next));
}

void GSNode::adoptFormatVersion(int formatVersion) {
    if (formatVersion == formatVersion_) {
        return;
    }
    formatVersion_ = formatVersion;
    if (type_ != unknown) {
        render();
    }
}

std::shared_ptr<GSNode> GSNode::copy() const {
    auto node = std::make_shared<GSNode>(*this);
    node->parent_.reset();
    return node;
}

} // namespace quorvel::host

#include "host/GSNode.hpp"

#include "foundation/NumberText.hpp"
#include "host/GSPath.hpp"
#include "host/UndoManager.hpp"

namespace quorvel::host {

namespace {

struct TypeName {
    int type;
    const char* v3;
    const char* v2;
};
constexpr TypeName typeNames[] = {
    {GSNode::line, "l", "LINE"},
    {GSNode::curve, "c", "CURVE"},
    {GSNode::qcurve, "q", "QCURVE"},
    {GSNode::offcurve, "o", "OFFCURVE"},
};

std::optional<int> typeForV3(std::string_view letter) {
    for (const auto& name : typeNames) {
        if (letter == name.v3) {
            return name.type;
        }
    }
    return std::nullopt;
}

std::optional<int> typeForV2(std::string_view word) {
    for (const auto& name : typeNames) {
        if (word == name.v2) {
            return name.type;
        }
    }
    return std::nullopt;
}

const TypeName& nameFor(int type) {
    for (const auto& name : typeNames) {
        if (name.type == type) {
            return name;
        }
    }
    return typeNames[0];
}

} // namespace

GSNode::GSNode(QPointF position, int type, int connection, int formatVersion)
    : position_(position), type_(type), connection_(connection), formatVersion_(formatVersion) {
    render();
}

std::shared_ptr<GSNode> GSNode::fromPropertyList(const plist::Value& value, int formatVersion) {
    if (auto node = read(value, formatVersion)) {
        return node;
    }
    return nullptr;
}

std::shared_ptr<GSNode> GSNode::fromPropertyListKeeping(const plist::Value& value, int formatVersion) {
    if (auto node = read(value, formatVersion)) {
        return node;
    }
    // Kept as written, drawn nowhere, until it is edited.
    auto node = std::make_shared<GSNode>(Unrendered{}, formatVersion);
    node->type_ = unknown;
    node->value_ = value;
    return node;
}

std::shared_ptr<GSNode> GSNode::read(const plist::Value& value, int formatVersion) {
    // The file's value is kept as it is: rendering one only to replace it cost several allocations per node.
    auto node = std::make_shared<GSNode>(Unrendered{}, formatVersion);
    if (value.isArray()) {
        auto elements = value.elements();
        if (elements.size() < 3) {
            return nullptr;
        }
        auto x = plist::number(elements[0]);
        auto y = plist::number(elements[1]);
        auto letters = elements[2].stringView();
        if (!x || !y || !letters || letters->empty()) {
            return nullptr;
        }
        std::string_view code = *letters;
        bool isSmooth = code.size() == 2 && code[1] == 's';
        auto type = typeForV3(code.substr(0, 1));
        if (!type || (code.size() == 2 && !isSmooth) || code.size() > 2) {
            return nullptr;
        }
        node->position_ = QPointF(*x, *y);
        node->type_ = *type;
        node->connection_ = isSmooth ? smooth : sharp;
        if (elements.size() > 3 && elements[3].isDictionary()) {
            node->userData_ = elements[3];
        }
    } else if (auto text = value.stringView()) {
        // "x y TYPE [SMOOTH] [{user data}]"
        std::string_view rest = *text;
        auto nextWord = [&rest]() {
            auto start = rest.find_first_not_of(' ');
            if (start == std::string_view::npos) {
                rest = {};
                return std::string_view{};
            }
            rest.remove_prefix(start);
            if (rest.front() == '{') {
                return std::string_view{};
            }
            auto end = rest.find(' ');
            auto word = rest.substr(0, end);
            rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
            return word;
        };
        auto xWord = nextWord();
        auto yWord = nextWord();
        auto x = number_text::parseFiniteDouble(xWord);
        auto y = number_text::parseFiniteDouble(yWord);
        auto type = typeForV2(nextWord());
        if (!x || !y || !type) {
            return nullptr;
        }
        node->position_ = QPointF(*x, *y);
        node->type_ = *type;
        auto word = nextWord();
        node->connection_ = word == "SMOOTH" ? smooth : sharp;
        if (auto brace = text->find('{'); brace != std::string_view::npos) {
            try {
                node->userData_ = plist::Value::decode(text->substr(brace));
            } catch (const plist::Value::DecodingError&) {
                return nullptr;
            }
        }
    } else {
        return nullptr;
    }
    node->value_ = value;
    return node;
}

void GSNode::render() {
    const auto& name = nameFor(type_);
    if (formatVersion_ >= 3) {
        std::string code = name.v3;
        if (connection_ == smooth) {
            code += 's';
        }
        std::vector<plist::Value> elements{plist::makeNumber(position_.x()), plist::makeNumber(position_.y()),
                                           plist::makeString(code)};
        if (userData_) {
            elements.push_back(*userData_);
        }
        value_ = plist::makeInlineArray(std::move(elements));
        return;
    }
    std::string text = plist::numberText(position_.x()) + " " + plist::numberText(position_.y()) + " " + name.v2;
    if (connection_ == smooth) {
        text += " SMOOTH";
    }
    if (userData_) {
        text += " " + userData_->encoded();
    }
    value_ = plist::Value(std::string_view(text));
}

void GSNode::apply(State state) {
    const State old = this->state();
    position_ = state.position;
    type_ = state.type;
    connection_ = state.connection;
    userData_ = std::move(state.userData);
    render();
    auto path = parent_.lock();
    if (!path) {
        return;
    }
    if (auto* undo = path->undoManagerForEdits(); undo && undo->isUndoRegistrationEnabled()) {
        std::weak_ptr<GSNode> weak = shared_from_this();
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
    if (userData == userData_) {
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
    auto node = std::make_shared<GSNode>(Unrendered{}, formatVersion_);
    node->position_ = position_;
    node->type_ = type_;
    node->connection_ = connection_;
    node->userData_ = userData_;
    node->value_ = value_;
    node->orientation_ = orientation_;
    node->locked_ = locked_;
    node->attributes_ = attributes_;
    return node;
}

} // namespace quorvel::host

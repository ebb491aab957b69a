#pragma once

// Hooking a host class: its hookable instance methods live in a table by selector, and two of them can trade
// implementations, so that calling A runs B's former code and B runs A's. The host shell's classes offer their
// hookable methods through HookableMethods; MethodTable is a ready table for them (and for tests).
//
//     exchangeInstanceMethods(inspectorMethods, "awakeFromNib", "quorvel_awakeFromNib");

#include <any>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>

namespace quorvel {

class HookableMethods {
public:
    virtual ~HookableMethods() = default;
    virtual std::string className() const = 0;
    /// Whether the class or one it derives from has the method.
    virtual bool hasInstanceMethod(std::string_view selector) const = 0;
    /// Trades the two implementations; both exist.
    virtual void exchangeImplementations(std::string_view a, std::string_view b) = 0;
};

/// Exchanges A's and B's implementations; when either is missing, changes nothing and logs the failure.
void exchangeInstanceMethods(HookableMethods& methods, std::string_view a, std::string_view b);

/// A class's methods by selector; each implementation takes the object first. A table may inherit from another.
template <class Object> class MethodTable final : public HookableMethods {
public:
    explicit MethodTable(std::string className, MethodTable* superclass = nullptr)
        : className_(std::move(className)), superclass_(superclass) {}

    template <class... Args>
    void add(std::string selector, std::type_identity_t<std::function<void(Object&, Args...)>> implementation) {
        methods_.insert_or_assign(std::move(selector), std::any(std::move(implementation)));
    }

    /// Runs the implementation now found under the selector; false when there is none.
    template <class... Args> bool call(std::string_view selector, Object& object, Args... args) const {
        const auto* found = find(selector);
        if (!found) {
            return false;
        }
        std::any_cast<const std::function<void(Object&, Args...)>&> (*found)(object, std::forward<Args>(args)...);
        return true;
    }

    std::string className() const override { return className_; }
    bool hasInstanceMethod(std::string_view selector) const override { return find(selector) != nullptr; }
    void exchangeImplementations(std::string_view a, std::string_view b) override { std::swap(*find(a), *find(b)); }

private:
    std::any* find(std::string_view selector) const {
        for (auto* table = this; table; table = table->superclass_) {
            if (auto found = table->methods_.find(std::string(selector)); found != table->methods_.end()) {
                return &found->second;
            }
        }
        return nullptr;
    }

    std::string className_;
    const MethodTable* superclass_;
    mutable std::unordered_map<std::string, std::any> methods_;
};

} // namespace quorvel

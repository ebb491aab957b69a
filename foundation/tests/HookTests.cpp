/*
 * Checks that a hook answers with the newest object whose installation is still in place, and with
 * nothing once none is left. Each install() returns a handle, and the object stays in the hook
 * until that handle's scope closes or end() is called.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/Hook.hpp"

namespace quorvel {
namespace {

class Greeter {
public:
    virtual ~Greeter() = default;
    virtual std::string greet() const = 0;
};

class NamedGreeter final : public Greeter {
public:
    explicit NamedGreeter(std::string name) : name_(std::move(name)) {}
    std::string greet() const override { return name_; }

private:
    std::string name_;
};

std::string greeting(const Hook<const Greeter>& hook) {
    const auto greeter = hook.get();
    return greeter ? greeter->greet() : "none";
}

TEST(HookTests, theLatestInstallationStillInPlaceAnswers) {
    Hook<const Greeter> hook;
    EXPECT_EQ(greeting(hook), "none");
    {
        auto root = hook.install(std::make_shared<NamedGreeter>("root"));
        EXPECT_EQ(greeting(hook), "root");
        {
            const auto fake = hook.install(std::make_shared<NamedGreeter>("fake"));
            EXPECT_EQ(greeting(hook), "fake");
        }
        EXPECT_EQ(greeting(hook), "root"); // a test's fake ends with its scope

        // Ended out of order: the later one stays until it ends too.
        auto later = hook.install(std::make_shared<NamedGreeter>("later"));
        // root lies underneath later, so ending it changes no answer now; it shows only at the end
        // of the block, where "none" comes back instead of "root".
        root.end();
        root.end(); // idempotent
        EXPECT_EQ(greeting(hook), "later");
        // The move hands over the installation without ending it, so it now lasts as long as
        // moved.
        HookInstallation moved = std::move(later);
        EXPECT_EQ(greeting(hook), "later");
    }
    EXPECT_EQ(greeting(hook), "none");
}

} // namespace
} // namespace quorvel

// Plug-ins that must not load: one speaks another interface version, the other fails in loadPlugin.

#include <stdexcept>

#include "host/shell/GSApplication.hpp"
#include "host/shell/GSPlugin.hpp"

namespace {

class FailingPlugin final : public quorvel::host::GSPlugin {
public:
#ifdef QUORVEL_FAILURE_WRONG_VERSION
    int interfaceVersion() const override {
        return 2;
    }
    void loadPlugin() override {
        quorvel::host::GSApplication::shared().registerClass("WrongVersionLoaded", true);
    }
#else
    int interfaceVersion() const override {
        return 1;
    }
    void loadPlugin() override {
        throw std::runtime_error("the test plug-in fails on purpose");
    }
#endif
};

} // namespace

QUORVEL_PRINCIPAL_CLASS(FailingPlugin)
